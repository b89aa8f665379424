// What the XML rowset tests share: a rowset document made of columns and
// rows, and loading one into a table.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "platform/rtl/Streams.h"
#include "table/VirtualTable.h"

namespace xml_rowset_fixture {

constexpr char Root[] =
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
    "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>";

// A document with the given "s:AttributeType" elements and rows.
inline std::string Doc(const std::string& columns, const std::string& rows) {
  return std::string(Root) + "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>" + columns +
         "<s:extends type='rs:rowbase'/></s:ElementType></s:Schema><rs:data>" + rows + "</rs:data></xml>";
}

inline std::string Col(const std::string& name, const std::string& datatype, const std::string& extra = "") {
  return "<s:AttributeType name='" + name + "'" + extra + "><s:datatype " + datatype + "/></s:AttributeType>";
}

inline void Load(TVirtualTable& table, const std::string& text, bool loadFields = true) {
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
  table.LoadFromStream(stream, loadFields, true);
  table.Open();
  table.First();
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace xml_rowset_fixture
