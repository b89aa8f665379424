// How a statement the system writes names a table or a column: the one rule
// of the dataset's own statements, the database target's and the SQL
// script's.
//
// A name is quoted with the database's quote, a closing quote inside it
// doubled ("[" closes with "]"), so that a reserved word, a blank or any
// other character names that object and no other. A name written as it
// could stand bare (a plain identifier: a letter or "_", then letters,
// digits and "_") names what the database makes of a bare name: it is folded
// as the database folds bare names first, so quoting never makes it name
// another object than the bare name would. A script written for any
// database may keep such a name bare where no common database reserves it.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

// What a database makes of a bare name.
enum class TSqlFolding { None, Lower, Upper };

struct TSqlNaming {
  // The quote character (or "[" for brackets).
  String Quote = u"\"";
  TSqlFolding Folding = TSqlFolding::None;
  // A plain name no common database reserves stays bare.
  bool BarePlainNames = false;
};

bool IsPlainSqlName(StringView name);
bool IsReservedSqlWord(StringView name);
// The name exactly as it is, quoted.
String QuotedSqlName(StringView name, StringView quote);
// The name a bare name stands for: a plain one folded, any other as it is.
String FoldedSqlName(StringView name, TSqlFolding folding);
// One name as its owner wrote it (a field's, a column's to be made).
String SqlName(StringView name, const TSqlNaming& naming);
// A table as a host writes it, parts joined by "." (table, schema.table,
// database.schema.table, database..table): a part in quotes or brackets
// stays as written, every other part is named by SqlName, and an empty
// part stays empty.
String SqlWrittenName(StringView name, const TSqlNaming& naming);
// The parts of such a name as the database keeps them: a quoted part
// without its quotes, every other part folded as the database folds bare
// names ("s1.t": "s1", "t"; "dbo.[Order Lines]": "dbo", "Order Lines").
std::vector<String> SqlWrittenNameParts(StringView name, TSqlFolding folding);
