#include <gtest/gtest.h>

#include "media/CCache.h"

namespace {

media::MediaAudioCDInfo disc(const std::string& id, const std::string& album) {
    media::MediaAudioCDInfo info;
    info.discId = id;
    info.album = album;
    info.tracks.resize(2);
    info.tracks[1].title = album + " two";
    info.coverPicture = {1, 2, 3};
    return info;
}

TEST(CCache, FirstMatchWinsAndDuplicatesAreKept) {
    media::CCache cache;
    EXPECT_FALSE(cache.find("abc"));
    cache.add(disc("abc", "First"));
    cache.add(disc("abc", "Second"));
    cache.add(disc("abcd", "Longer"));
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.find("abc")->album, "First");
    EXPECT_EQ(cache.find("abcd")->album, "Longer");
    EXPECT_FALSE(cache.find("ab"));
    EXPECT_FALSE(cache.find("ABC"));
}

TEST(CCache, FetchAndUpdateCopyWholeRecords) {
    media::CCache cache;
    media::MediaAudioCDInfo record;
    record.discId = "id";
    EXPECT_FALSE(cache.fetch(record));
    EXPECT_FALSE(cache.update(disc("id", "None")));
    cache.add(disc("id", "Album"));

    ASSERT_TRUE(cache.fetch(record));
    EXPECT_EQ(record, disc("id", "Album"));

    record.coverPicture = {9, 9};
    record.tracks[0].title = "changed";
    ASSERT_TRUE(cache.update(record));
    EXPECT_EQ(*cache.find("id"), record);
    EXPECT_EQ(cache.size(), 1u);
}

TEST(CCache, TheProcessHasOneCache) {
    EXPECT_EQ(&media::CCache::instance(), &media::CCache::instance());
}

}  // namespace
