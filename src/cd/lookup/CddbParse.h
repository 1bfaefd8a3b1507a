#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cd/lookup/CddbRecords.h"

// Readers of CDDB response bodies (the text after the HTTP header, status line first). Every
// reader takes untrusted text and answers false rather than guess.
namespace cd::cddb {

// The leading three-digit status code; -1 when there is none.
int statusCode(std::string_view body);
// The body split into lines at "\n", each without its "\r".
std::vector<std::string> splitLines(std::string_view body);
// Level-4 answers are ISO-8859-1.
std::string latin1ToUtf8(std::string_view text);

bool parseSites(std::string_view body, std::vector<CCDDBSite>& sites);
bool parseStatus(std::string_view body, CCDDBStatus& status);
// false for "202" (no match), other codes and lists without a single readable match.
bool parseQuery(std::string_view body, std::vector<CCDDBQueryResult>& matches);
bool parseQueryMatch(std::string_view line, CCDDBQueryResult& match);
bool parseEntry(std::string_view body, CCDDBDiscEntry& entry);
// The value of a KEY=VALUE line with its "\n", "\t" and "\\" escapes decoded; false when the
// line has no "=".
bool splitKeyValue(std::string_view line, std::string& key, std::string& value);

}  // namespace cd::cddb
