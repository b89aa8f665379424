// A host form that filters its library grid by the filter dialog's criteria:
// the user fills a criterion's editors, the host adds it to the grid's
// filter, and the grid shows the rows that meet it, dates and numbers alike
// in every locale, wildcards only where the operator puts them.
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "ksLookup/KyFilterCriteria.h"
#include "controls/ksGridPopup.h"
#include "ksLookup/KyLookupColumn.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/gui/GridDataController.h"
#include "platform/gui/GridView.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/export/run_tool.h"
#include "tests/kslookup/combo_fixture.h"
#include "tests/support/build_path.h"
#include "tests/support/grid_print.h"
#include "tests/support/temp_folder.h"

using namespace kslookuptest;

namespace grid_filter_test {

struct Invoice {
  int Partner;
  Word Year, Month, Day;
  double Amount;
  const char16_t* Note;
  bool Paid;
};

// Partner keys name rows of kPartners (1 Kovač, 2 Kovinar, 3 Kobra, 4 Lesnina).
const Invoice kInvoices[] = {
    {2, 2023, 12, 31, 10.5, u"zadnji v letu", true},
    {1, 2024, 1, 1, 2.5, u"popust 50%", false},
    {3, 2024, 1, 2, 2.25, u"a*b", true},
    {2, 2024, 2, 29, 100, u"O'Brien", false},
    {4, 2024, 3, 1, -3, u"a_b", true},
    {1, 2025, 7, 15, 0, u"aXb", false},
};

// Invoices in a library grid whose partner column is a lookup, with the
// filter dialog's criteria zone beside it.
struct InvoiceForm {
  std::unique_ptr<TVirtualTable> Partners = MakeTable(kPartners);
  TVirtualTable Invoices;
  TDataSource Source;
  Form Host{640, 360};
  TcxGrid* Grid = new TcxGrid(&Host);
  TcxGridDBTableView* View = Grid->CreateView();
  QWidget* Panel = new QWidget(&Host);
  TKyGroupBox* Zone = new TKyGroupBox(Panel);

  InvoiceForm() {
    RegisterDataSource(TableDataSource("ltInvoicePartner", Partners.get()));
    Invoices.AddField(u"Partner", ftInteger);
    Invoices.AddField(u"Datum", ftDate);
    Invoices.AddField(u"Znesek", ftFloat);
    Invoices.AddField(u"Opomba", ftString, 30);
    Invoices.AddField(u"Placano", ftBoolean);
    Invoices.Open();
    for (const Invoice& row : kInvoices) {
      Invoices.Append();
      Invoices.FieldByName(u"Partner")->SetAsInteger(row.Partner);
      Invoices.FieldByName(u"Datum")->SetAsDateTime(EncodeDate(row.Year, row.Month, row.Day));
      Invoices.FieldByName(u"Znesek")->SetAsFloat(row.Amount);
      Invoices.FieldByName(u"Opomba")->SetAsString(row.Note);
      Invoices.FieldByName(u"Placano")->SetAsBoolean(row.Paid);
      Invoices.Post();
    }
    Invoices.First();
    Source.SetDataSet(&Invoices);
    auto partner = std::make_shared<TKyLookupColumnProperties>();
    partner->DataSource = "ltInvoicePartner";
    View->BeginUpdate();
    for (const char16_t* name : {u"Partner", u"Datum", u"Znesek", u"Opomba", u"Placano"})
      View->CreateColumn()->DataBinding().SetFieldName(name);
    View->Columns(0)->SetProperties(partner);
    View->EndUpdate();
    View->DataController()->SetDataSource(&Source);
    // Laid out as the filter dialog lays it: the zone's panel takes the
    // height its rows need.
    auto* form = new QVBoxLayout(&Host);
    form->setContentsMargins(0, 0, 0, 0);
    form->addWidget(Grid, 1);
    form->addWidget(Panel);
    auto* panel = new QVBoxLayout(Panel);
    panel->setContentsMargins(8, 4, 8, 4);
    panel->addWidget(Zone);
    Zone->MaxLabelWidth = 70;
    Host.ShowActive();
  }
  ~InvoiceForm() {
    View->DataController()->SetDataSource(nullptr);
    UnregisterDataSource(u"ltInvoicePartner");
  }

  // A criterion the user dropped on the zone, with the operator chosen.
  TKyFilterCriterionRow* Criterion(const char16_t* field, TKyGenericDataType type, TKyComparisonOperator op) {
    Zone->AddFilterCriterion(field, field, Variant::Null(), Variant::Null(), type, op);
    return Zone->GetFilterCriterion(Zone->GetFilterCriteriaCount() - 1);
  }
  static void Type(QWidget* editor, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, text);
  }
  bool AddToGrid(TKyFilterCriterionRow* row, const char16_t* field) {
    return row->AddToGridFilter(View->Columns(ColumnOf(field))->DataBinding(), View->DataController()->Filter());
  }
  int ColumnOf(const char16_t* field) const {
    for (int i = 0; i < View->ColumnCount(); ++i)
      if (View->Columns(i)->DataBinding().FieldName() == field) return i;
    return -1;
  }
  // The notes of the rows the grid shows, in order.
  std::string Shown() {
    std::string notes;
    TcxGridDataController* rows = View->DataController();
    for (int r = 0; r < rows->rowCount(); ++r) {
      if (!notes.empty()) notes += '|';
      notes += StringToUtf8(VarToStr(rows->CellValue(r, 3)));
    }
    return notes;
  }
  void ClearFilter() {
    Invoices.SetFiltered(false);
    Invoices.SetFilterText(u"");
    Zone->ClearCriterions();
  }
};

// The process's date and number formats for the length of a test.
struct LocaleScope {
  TFormatSettings Saved = FormatSettings;
  explicit LocaleScope(const TFormatSettings& settings) { FormatSettings = settings; }
  ~LocaleScope() { FormatSettings = Saved; }
};

TFormatSettings UsSettings() {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.ShortDateFormat = u"M/d/yyyy";
  fs.DateSeparator = u'/';
  fs.DecimalSeparator = u'.';
  return fs;
}

TEST(GridFilterTest, EachOperatorFiltersTheGridByWhatTheUserEntered) {
  InvoiceForm form;
  struct Case {
    const char16_t* field;
    TKyGenericDataType type;
    TKyComparisonOperator op;
    const char* low;   // typed into the first editor; nullptr leaves it empty
    const char* high;  // the second editor of a range
    const char* shown;
  };
  const Case cases[] = {
      // The lookup column filters by its key, not by the partner's name.
      {u"Partner", gdtInteger, coEquals, "2", nullptr, "zadnji v letu|O'Brien"},
      {u"Partner", gdtInteger, coDiffers, "1", nullptr, "zadnji v letu|a*b|O'Brien|a_b"},
      {u"Partner", gdtInteger, coBetween, "2", "3", "zadnji v letu|a*b|O'Brien"},
      {u"Partner", gdtInteger, coBetween, nullptr, "1", "popust 50%|aXb"},  // an empty bound is open
      // An empty editor: "=" asks for no partner, "<>" for any, ">=" for nothing.
      {u"Partner", gdtInteger, coEquals, nullptr, nullptr, ""},
      {u"Partner", gdtInteger, coDiffers, nullptr, nullptr, "zadnji v letu|popust 50%|a*b|O'Brien|a_b|aXb"},
      {u"Partner", gdtInteger, coGTOrEquals, nullptr, nullptr, "zadnji v letu|popust 50%|a*b|O'Brien|a_b|aXb"},
      // "." in the editor whatever the locale; the expression reads ",".
      {u"Znesek", gdtFloat, coGTOrEquals, "2.5", nullptr, "zadnji v letu|popust 50%|O'Brien"},
      {u"Znesek", gdtFloat, coLTOrEquals, "-3", nullptr, "a_b"},
      {u"Znesek", gdtFloat, coBetween, "2.25", "2.25", "a*b"},
      // The user's "%" is no character of the value; "*" is the user's
      // character and "_" one character of any kind, as in the lookup's own
      // filter; a quote is a quote.
      {u"Opomba", gdtString, coContains, "50%", nullptr, "popust 50%"},
      {u"Opomba", gdtString, coStarts, "a*", nullptr, "a*b"},
      {u"Opomba", gdtString, coEnds, "_b", nullptr, "a*b|a_b|aXb"},
      {u"Opomba", gdtString, coContains, "*", nullptr, "a*b"},
      {u"Opomba", gdtString, coEquals, "a*b", nullptr, "a*b"},
      {u"Opomba", gdtString, coDiffers, "a_b", nullptr, "zadnji v letu|popust 50%|a*b|O'Brien|aXb"},
      {u"Opomba", gdtString, coEquals, "O'Brien", nullptr, "O'Brien"},
      {u"Opomba", gdtString, coBetween, "a", "b", "a*b|a_b|aXb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << StringToUtf8(c.field) << " " << int(c.op) << " " << (c.low ? c.low : "-"));
    LocaleScope locale(TFormatSettings::Slovene());
    TKyFilterCriterionRow* row = form.Criterion(c.field, c.type, c.op);
    if (c.low) InvoiceForm::Type(row->ValueEditor(0), QString::fromUtf8(c.low));
    if (c.high) InvoiceForm::Type(row->ValueEditor(1), QString::fromUtf8(c.high));
    EXPECT_FALSE(form.AddToGrid(row, c.field));
    EXPECT_EQ(form.Shown(), c.shown) << StringToUtf8(form.Invoices.Filter());
    form.ClearFilter();
  }
}

TEST(GridFilterTest, ADateCriterionMeansTheSameDayInEveryLocale) {
  InvoiceForm form;
  struct Case {
    TKyComparisonOperator op;
    QDate low, high;  // a null date leaves the editor empty
    const char* shown;
  };
  const Case cases[] = {
      {coEquals, QDate(2024, 2, 29), {}, "O'Brien"},
      {coGTOrEquals, QDate(2024, 1, 2), {}, "a*b|O'Brien|a_b|aXb"},
      {coLTOrEquals, QDate(2024, 1, 1), {}, "zadnji v letu|popust 50%"},
      {coBetween, QDate(2024, 1, 1), QDate(2024, 2, 29), "popust 50%|a*b|O'Brien"},
      {coBetween, {}, QDate(2023, 12, 31), "zadnji v letu"},
      {coBetween, QDate(2025, 1, 1), {}, "aXb"},
      // An empty editor is no date (not the editor's lowest one).
      {coEquals, {}, {}, ""},
      {coDiffers, {}, {}, "zadnji v letu|popust 50%|a*b|O'Brien|a_b|aXb"},
  };
  for (const TFormatSettings& settings : {TFormatSettings::Slovene(), UsSettings()}) {
    LocaleScope locale(settings);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << StringToUtf8(settings.ShortDateFormat) << " " << int(c.op) << " "
                                      << c.low.toString(Qt::ISODate).toStdString());
      TKyFilterCriterionRow* row = form.Criterion(u"Datum", gdtDateTime, c.op);
      if (c.low.isValid()) static_cast<QDateEdit*>(row->ValueEditor(0))->setDate(c.low);
      if (c.high.isValid()) static_cast<QDateEdit*>(row->ValueEditor(1))->setDate(c.high);
      form.AddToGrid(row, u"Datum");
      EXPECT_EQ(form.Shown(), c.shown) << StringToUtf8(form.Invoices.Filter());
      if (!c.low.isValid() && c.op != coBetween) {
        EXPECT_TRUE(row->ToStorageString().ends_with(u"NULL")) << StringToUtf8(row->ToStorageString());
      }
      form.ClearFilter();
    }
  }
  // One writing of a date, which the filter dialog shows as it is.
  TKyFilterCriterionRow* row = form.Criterion(u"Datum", gdtDateTime, coBetween);
  static_cast<QDateEdit*>(row->ValueEditor(0))->setDate(QDate(2024, 1, 1));
  form.AddToGrid(row, u"Datum");
  EXPECT_EQ(StringToUtf8(form.Invoices.Filter()), "([Datum] BETWEEN '2024-01-01' AND '2900-12-31')");
}

TEST(GridFilterTest, CriteriaAddUpAndKeepTheUsersOwnFilter) {
  InvoiceForm form;
  LocaleScope locale(TFormatSettings::Slovene());
  // The user's own expression from the grid's filter dialog stays in force.
  form.Invoices.SetFilterText(u"Znesek > 0 OR Znesek < -1");
  form.Invoices.SetFiltered(true);
  EXPECT_EQ(form.Shown(), "zadnji v letu|popust 50%|a*b|O'Brien|a_b");
  TKyFilterCriterionRow* paid = form.Criterion(u"Placano", gdtBoolean, coEquals);
  static_cast<QCheckBox*>(paid->ValueEditor(0))->setChecked(true);
  form.AddToGrid(paid, u"Placano");
  EXPECT_EQ(form.Shown(), "zadnji v letu|a*b|a_b");
  TKyFilterCriterionRow* partner = form.Criterion(u"Partner", gdtInteger, coDiffers);
  InvoiceForm::Type(partner->ValueEditor(0), QStringLiteral("2"));
  form.AddToGrid(partner, u"Partner");
  TKyFilterCriterionRow* note = form.Criterion(u"Opomba", gdtString, coStarts);
  InvoiceForm::Type(note->ValueEditor(0), QStringLiteral("a"));
  form.AddToGrid(note, u"Opomba");
  EXPECT_EQ(form.Shown(), "a*b|a_b");
  // Further criteria extend the chain instead of nesting it.
  EXPECT_EQ(StringToUtf8(form.Invoices.Filter()),
            "(Znesek > 0 OR Znesek < -1) AND ([Placano] = TRUE) AND ([Partner] <> 2) AND ([Opomba] LIKE 'a%')");
  QApplication::processEvents();
  SavePicture(form.Host, "grid_filtered_by_criteria");
  // A grid without rows to filter adds nothing.
  form.View->DataController()->SetDataSource(nullptr);
  EXPECT_FALSE(form.View->DataController()->Filter().AddItem(u"Partner", foEqual, Variant(1)));
}

}  // namespace grid_filter_test

// The partner column stores integer keys and shows the partners' names:
// they read from the left as names do; the amounts stay right.
TEST(GridFilterTest, ALookupColumnOverIntegerKeysShowsItsNamesFromTheLeft) {
  grid_filter_test::InvoiceForm f;
  auto horizontal = [&f](int column) {
    return f.View->DataController()->index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
           Qt::AlignHorizontal_Mask;
  };
  // The grid menu ticks the side each column is drawn from.
  auto ticked = [&f](int column) {
    SetGridPopupHitView(f.View, column);
    std::string sides;
    for (const auto& op : GridPopupOperations())
      if (auto* align = dynamic_cast<TcxGridAlignOperation*>(op.get()); align && align->Checked())
        sides += StringToUtf8(align->Caption());
    SetGridPopupHitView(nullptr);
    return sides;
  };
  const std::string left = StringToUtf8(ResourceString(cxSGridAlignLeft));
  const std::string right = StringToUtf8(ResourceString(cxSGridAlignRight));
  EXPECT_EQ(horizontal(0), Qt::AlignLeft);
  EXPECT_EQ(ticked(0), left);
  EXPECT_EQ(horizontal(2), Qt::AlignRight);
  EXPECT_EQ(ticked(2), right);
  // A side the user chose for the column still holds.
  f.View->Columns(0)->SetHorzAlignment(taRightJustify);
  EXPECT_EQ(horizontal(0), Qt::AlignRight);
  EXPECT_EQ(ticked(0), right);
}

// "Export to Excel" writes what the grid shows: the columns' captions over
// them and a lookup column's names, where it wrote the field names and the
// keys the field stores; the other columns keep their typed values (read
// back by xlrd).
TEST(GridFilterTest, AnExportedLookupColumnWritesItsNamesUnderItsCaption) {
  if (!HasPythonModule("xlrd")) GTEST_SKIP() << "needs python3-xlrd";
  grid_filter_test::InvoiceForm f;
  f.View->Columns(0)->SetCaption(u"Kupec");
  f.View->Columns(2)->SetCaption(u"Znesek v EUR");
  SavePicture(f.Host, "grid_exported_to_excel");
  TempFolder dir;
  const String file = Utf8ToString(dir.PathOf("invoices.xls"));
  ExportGridToExcel(file, f.Grid, false, true, true, u"xls");
  const ToolResult read = RunTool("/usr/bin/python3 ../export/read_xls.py '" + dir.PathOf("invoices.xls") + "' 2>&1");
  ASSERT_EQ(read.ExitCode, 0) << read.Output;
  std::vector<std::string> rows;
  std::istringstream lines(read.Output);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), std::size(grid_filter_test::kInvoices) + 1) << read.Output;
  EXPECT_EQ(rows[0].rfind(R"([["text", "Kupec"], ["text", "Datum"], ["text", "Znesek v EUR"], ["text", "Opomba"],)", 0),
            0u)
      << rows[0];
  const char* names[] = {"Kovinar", "Kovač d.o.o.", "Kobra", "Kovinar", "Lesnina", "Kovač d.o.o."};
  const char* amounts[] = {"10.5", "2.5", "2.25", "100.0", "-3.0", "0.0"};
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(rows[i + 1]);
    EXPECT_EQ(rows[i + 1].rfind(std::string(R"([["text", ")") + names[i] + R"("], ["date", )", 0), 0u);
    EXPECT_NE(rows[i + 1].find(std::string(R"(["number", )") + amounts[i] + "]"), std::string::npos);
  }
}

namespace grid_filter_test {

// A word of a PDF page as pdftotext -bbox gives it, in points.
struct PdfWord {
  double XMin, YMin, XMax, YMax;
  std::string Text;
};

std::vector<PdfWord> PdfWords(const std::string& pdf) {
  const std::string html = RunTool("pdftotext -bbox '" + pdf + "' -").Output;
  static const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::vector<PdfWord> words;
  for (std::sregex_iterator i(html.begin(), html.end(), word), end; i != end; ++i)
    words.push_back({std::stod((*i)[1]), std::stod((*i)[2]), std::stod((*i)[3]), std::stod((*i)[4]), (*i)[5]});
  return words;
}

// A grey page drawn by pdftoppm at 144 pixels an inch (two pixels a point),
// and the ink inside a rectangle of points: the darkness of its pixels
// summed, a black pixel counting one.
struct GreyPage {
  int Width = 0, Height = 0;
  std::string Pixels;
  explicit GreyPage(const std::string& pgm) {
    std::ifstream in(pgm, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> Width >> Height >> maxValue;
    in.get();
    Pixels.resize(size_t(Width) * size_t(Height));
    in.read(Pixels.data(), std::streamsize(Pixels.size()));
  }
  double InkIn(double x0, double y0, double x1, double y1) const {
    double ink = 0;
    for (int y = std::max(0, int(2 * y0)); y < std::min(Height, int(2 * y1)); ++y)
      for (int x = std::max(0, int(2 * x0)); x < std::min(Width, int(2 * x1)); ++x)
        ink += (255 - static_cast<unsigned char>(Pixels[size_t(y) * size_t(Width) + size_t(x)])) / 255.0;
    return ink;
  }
};

}  // namespace grid_filter_test

// The grid's print (what its preview shows) prints what the grid shows: a
// lookup column's names, not the keys the field stores (read back from the
// PDF by pdftotext), and a Boolean column's check boxes, ticked for the
// paid invoices, where its cells were empty (the page drawn by pdftoppm,
// the ink inside each cell counted).
TEST(GridFilterTest, APrintedLookupColumnShowsItsNames) {
  if (!HasProgram("pdftotext")) GTEST_SKIP() << "needs pdftotext (package poppler-utils)";
  grid_filter_test::InvoiceForm f;
  TempFolder dir;
  PrintGridToPdf(f.Grid, dir.PathOf("invoices.pdf"));
  const std::string text = RunTool("pdftotext -layout '" + dir.PathOf("invoices.pdf") + "' -").Output;
  // Each invoice's row starts with its partner's name.
  std::vector<std::string> firstWords;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find_first_not_of(" \f");
    if (start != std::string::npos) firstWords.push_back(line.substr(start, line.find(' ', start) - start));
  }
  const std::vector<std::string> expected = {"Partner", "Kovinar", "Kovač", "Kobra", "Kovinar", "Lesnina", "Kovač"};
  EXPECT_EQ(firstWords, expected) << text;
  if (HasProgram("pdftoppm")) {
    const std::vector<grid_filter_test::PdfWord> words = grid_filter_test::PdfWords(dir.PathOf("invoices.pdf"));
    auto header = [&words](const std::string& text) {
      for (const auto& w : words)
        if (w.Text == text) return w;
      return grid_filter_test::PdfWord{0, 0, 0, 0, ""};
    };
    const grid_filter_test::PdfWord partner = header("Partner"), paid = header("Placano");
    ASSERT_FALSE(paid.Text.empty());
    RunTool("pdftoppm -r 144 -gray -singlefile '" + dir.PathOf("invoices.pdf") + "' '" + dir.PathOf("invoices") + "'");
    const grid_filter_test::GreyPage page(dir.PathOf("invoices.pgm"));
    ASSERT_GT(page.Width, 0);
    // The rows' first words stand where the header's does; the box starts
    // where the Boolean column's caption starts, as wide as the text is high.
    std::vector<double> ink;
    for (const auto& w : words) {
      if (std::abs(w.XMin - partner.XMin) > 1 || w.YMin <= partner.YMax) continue;
      const double high = w.YMax - w.YMin;
      ink.push_back(page.InkIn(paid.XMin - 1, w.YMin, paid.XMin + high + 1, w.YMax));
    }
    ASSERT_EQ(ink.size(), std::size(grid_filter_test::kInvoices));
    // Every cell has its box; a ticked one has half as much ink again as
    // the empty box of the second invoice, which is not paid.
    ASSERT_FALSE(grid_filter_test::kInvoices[1].Paid);
    for (size_t i = 0; i < ink.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_GT(ink[i], 10);
      if (grid_filter_test::kInvoices[i].Paid) EXPECT_GT(ink[i], ink[1] * 1.5);
      else EXPECT_LT(ink[i], ink[1] * 1.2);
    }

    const std::string png = std::filesystem::path(BesideTestExecutable(KSLOOKUP_ARTEFACTS)).append("grid_print_lookup_names").string();
    std::filesystem::create_directories(std::filesystem::path(png).parent_path());
    RunTool("pdftoppm -png -r 60 -singlefile '" + dir.PathOf("invoices.pdf") + "' '" + png + "'");
  }
}
