/*
 * Parses a connection string into an ordered list of key and value pairs and edits them by key,
 * without regard to case. It writes the pairs back as a string, putting in braces any value that
 * would otherwise split or lose characters. Refresh asks the ODBC driver manager for its driver
 * and data-source lists. The shown form drops parts whose key looks like a credential.
 * TestConnection opens and closes a connection with the built string.
 */
#include "export/DataLinkModel.h"

#include "platform/rtl/Strings.h"

namespace {

// A value that would be misread unquoted goes in braces, a closing brace
// inside doubled.
String QuotedValue(const String& value) {
  // Examples: "a;b" becomes "{a;b}", "x}y" becomes "{x}}y}", " a" becomes "{ a}", and an empty
  // value is returned as it is.
  const bool plain = value.find_first_of(u";{}=") == String::npos && (value.empty() ||
                     (value.front() != u' ' && value.back() != u' '));
  if (plain) return value;
  String quoted = u"{";
  for (char16_t c : value) {
    quoted += c;
    if (c == u'}') quoted += u'}';
  }
  return quoted + u"}";
}

}  // namespace

TDataLinkModel::TDataLinkModel(const String& initialString) { SetConnectionString(initialString); }

void TDataLinkModel::Refresh() {
  // Each list is asked for on its own, so a failing driver query still leaves the data sources
  // read.
  try {
    FDrivers = OdbcDrivers();
  } catch (const Exception&) {
    FDrivers.clear();
  }
  try {
    FDataSources = OdbcDataSources();
  } catch (const Exception&) {
    FDataSources.clear();
  }
}

void TDataLinkModel::SetConnectionString(const String& text) {
  FParts.clear();
  size_t at = 0;
  while (at < text.size()) {
    const size_t equals = text.find(u'=', at);
    const size_t semicolon = text.find(u';', at);
    // Taken when no '=' comes before the next ';' (or there is none at all). For example,
    // "Trusted;DSN=x" keeps "Trusted" with an empty value, then parses DSN.
    if (equals == String::npos || (semicolon != String::npos && semicolon < equals)) {
      // A part without a value is kept as a key alone.
      const String key = Trim(text.substr(at, semicolon == String::npos ? String::npos : semicolon - at));
      if (!key.empty()) FParts.emplace_back(key, String());
      if (semicolon == String::npos) break;
      at = semicolon + 1;
      continue;
    }
    const String key = Trim(text.substr(at, equals - at));
    size_t p = equals + 1;
    while (p < text.size() && text[p] == u' ') ++p;
    String value;
    if (p < text.size() && text[p] == u'{') {
      // Up to the closing brace; a doubled one stands for itself.
      for (++p; p < text.size(); ++p) {
        if (text[p] == u'}') {
          if (p + 1 < text.size() && text[p + 1] == u'}') {
            value += u'}';
            ++p;
            continue;
          }
          ++p;
          break;
        }
        value += text[p];
      }
      // Anything after the closing brace, up to the next ';', is passed over.
      const size_t end = text.find(u';', p);
      at = end == String::npos ? text.size() : end + 1;
    } else {
      const size_t end = text.find(u';', p);
      value = Trim(text.substr(p, end == String::npos ? String::npos : end - p));
      at = end == String::npos ? text.size() : end + 1;
    }
    // Example: "DSN=x;PWD={a;}}b}" yields DSN "x" and PWD "a;}b". A part with an empty key is
    // dropped.
    if (!key.empty()) FParts.emplace_back(key, value);
  }
}

String TDataLinkModel::ConnectionString() const {
  String text;
  for (const auto& [key, value] : FParts) {
    if (!text.empty()) text += u';';
    text += key;
    // A key with an empty value is written alone, matching how parsing keeps such a part.
    if (!value.empty()) text += u"=" + QuotedValue(value);
  }
  return text;
}

String TDataLinkModel::ShownConnectionString() const {
  TDataLinkModel shown;
  for (const auto& [key, value] : FParts) {
    const String upper = UpperCase(key);
    // For example, "AccessToken" and "Password" are dropped, while "UID" and "DSN" are kept.
    bool secret = upper == u"PWD";
    for (const char16_t* word : {u"PASSWORD", u"PASSWD", u"KEY", u"SECRET", u"TOKEN", u"CREDENTIAL"})
      secret = secret || upper.find(word) != String::npos;
    if (!secret) shown.FParts.emplace_back(key, value);
  }
  return shown.ConnectionString();
}

String TDataLinkModel::Value(StringView key) const {
  // When keys repeat, the first one found is read.
  for (const auto& [k, v] : FParts)
    if (SameText(k, key)) return v;
  return String();
}

void TDataLinkModel::SetValue(StringView key, const String& value) {
  for (auto it = FParts.begin(); it != FParts.end(); ++it) {
    if (!SameText(it->first, key)) continue;
    // Only the first matching part changes. Returning right after the erase keeps the loop from
    // stepping on from the erased iterator.
    if (value.empty()) FParts.erase(it);
    else it->second = value;
    return;
  }
  if (!value.empty()) FParts.emplace_back(String(key), value);
}

void TDataLinkModel::ChooseDriver(const String& name) {
  // The data source is removed before the driver is set. An empty name removes the driver as well,
  // leaving neither part.
  SetValue(u"DSN", String());
  SetValue(u"DRIVER", name);
}

void TDataLinkModel::ChooseDataSource(const String& name) {
  SetValue(u"DRIVER", String());
  SetValue(u"DSN", name);
}

String TDataLinkModel::TestConnection() const {
  try {
    TOdbcConnection connection;
    connection.Open(ConnectionString());
    connection.Close();
    return String();
  } catch (const Exception& e) {
    // Any platform exception from opening or closing comes back as its message instead of being
    // thrown.
    return e.Message();
  }
}
