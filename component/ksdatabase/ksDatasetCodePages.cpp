// The code pages of a table's 8-bit columns, for a driver that writes
// every text as UTF-16 and leaves the conversion to each column's code page
// to the server (FreeTDS): a text that page cannot hold would be stored
// with substitutes and no word, so it is refused before the post.
#include <algorithm>

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDataset.h"
#include "platform/db/Field.h"
#include "platform/sql/MSConnection.h"

namespace {

// The catalogue's code page of every 8-bit character column of the table.
String CodePagesQuery(const String& table) {
  String literal = u"N'";
  for (char16_t c : table) {
    literal.push_back(c);
    if (c == u'\'') literal.push_back(c);
  }
  literal += u"'";
  return u"select c.name, convert(int, collationproperty(c.collation_name, 'CodePage')) from sys.columns c where c.object_id = "
         u"object_id(" + literal + u") and c.collation_name is not null and type_name(c.system_type_id) in "
         u"('char', 'varchar', 'text')";
}

bool IsWideText(const TField& field) {
  const TFieldType type = field.DataType();
  return type == ftWideString || type == ftFixedWideChar || type == ftWideMemo;
}

bool HasNonAscii(StringView text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x80; });
}

}  // namespace

void TksDataset::CheckColumnCodePages() {
  TMSConnection* connection = Connection();
  if (FDatabase == nullptr || connection == nullptr || !connection->Connected() ||
      !connection->Odbc().ColumnCodePages() || !FViewUpdate->EnabledSQLChange())
    return;
  // Only a text outside ASCII can be one a code page lacks: the catalogue
  // is asked when the first such text is posted.
  std::vector<TField*> texts;
  for (TField* field : Fields())
    if (field->FieldKind() == fkData && IsWideText(*field) && !field->IsNull() && HasNonAscii(field->AsString()))
      texts.push_back(field);
  if (texts.empty()) return;
  const String table = FViewUpdate->TableForUpdate();
  if (!SameText(FCodePagesTable, table)) {
    std::vector<std::pair<String, int>> pages;
    TksDataset list(nullptr);
    list.SetDatabase(FDatabase);
    list.SetSQL(CodePagesQuery(table));
    list.Open();
    for (list.First(); !list.Eof(); list.Next())
      if (!list.Fields()[1]->IsNull()) pages.emplace_back(list.Fields()[0]->AsString(), list.Fields()[1]->AsInteger());
    FColumnCodePages = std::move(pages);
    FCodePagesTable = table;
  }
  for (TField* field : texts) {
    const auto page = std::find_if(FColumnCodePages.begin(), FColumnCodePages.end(),
                                   [&](const auto& column) { return SameText(column.first, field->FieldName()); });
    // A code page of 0 is a Unicode collation's: it holds every character.
    if (page == FColumnCodePages.end() || page->second <= 0) continue;
    field->CheckCodePage(field->AsString(), page->second);
  }
}
