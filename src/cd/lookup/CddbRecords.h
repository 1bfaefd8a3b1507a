#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cd {

// One CDDB server as the "sites" command lists it.
struct CCDDBSite {
    std::string host;
    int port = 80;
    std::string path = "/~cddb/cddb.cgi";
    int north = 1;      // 1 for "N", 0 for "S"
    int latitude = 0;   // degrees * 60 + minutes
    int east = 1;       // 1 for "E", 0 for "W"
    int longitude = 0;  // degrees * 60 + minutes
    std::string description;

    bool operator==(const CCDDBSite&) const = default;
};

// An absolute disc position (lead-in included); a table of contents is N + 1 of them, the last
// being the lead-out.
struct CCDDBTrackPosition {
    int minutes = 0;
    int seconds = 0;
    int frames = 0;

    bool operator==(const CCDDBTrackPosition&) const = default;
};

struct CCDDBQueryResult {
    std::string category;
    std::uint32_t discId = 0;
    std::string artist;
    std::string title;

    bool operator==(const CCDDBQueryResult&) const = default;
};

struct CCDDBStatus {
    int currentProto = 0;
    int maxProto = 0;
    bool gets = false;
    bool updates = false;
    bool posting = false;
    bool quotes = false;
    int currentUsers = 0;
    int maxUsers = 0;
    bool stripExt = false;
    int databaseEntries = 0;
    std::vector<std::string> categoryNames;
    std::vector<int> categoryCounts;
    std::vector<std::string> pendingNames;
    std::vector<int> pendingCounts;
};

// A parsed xmcd entry.
struct CCDDBDiscEntry {
    std::vector<int> frameOffsets;
    int discLength = 0;  // seconds
    int revision = 0;
    std::string clientName;
    std::string clientVersion;
    std::string clientComment;
    std::uint32_t discId = 0;
    std::string artist;
    std::string title;
    std::vector<std::string> trackTitles;
    std::vector<std::string> extendedDiscData;
    std::vector<std::string> extendedTrackData;
    std::vector<int> playOrder;
};

}  // namespace cd
