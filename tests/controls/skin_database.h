// A skins table in a SQLite file written by the sqlite3 program, reached by
// the program's own skin reader: the database component's dataset on the
// default database, through SQLite's ODBC driver. The settings are answered
// through the host's hook table. Rows: 5 the skin given (named "Blue") for
// "16.X", 6 for another version only, 8 a blob that is no skin.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/rtl/Types.h"

class SkinDatabase {
 public:
  explicit SkinDatabase(const std::string& skin);
  ~SkinDatabase();

  std::map<String, String> Settings;  // of the list "ProgramU"
  std::string Unusable;               // why the database cannot be reached, when it cannot

  // Makes the table's database the default one, or leaves none.
  void SetDefault(bool isDefault);
  void DropSkinsTable();

 private:
  struct Server;
  std::unique_ptr<Server> FServer;
};
