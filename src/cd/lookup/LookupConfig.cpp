#include "cd/lookup/LookupConfig.h"

#include <unistd.h>

#include "cd/lookup/CCDDB.h"
#include "core/Settings.h"

namespace cd {
namespace {

void readString(const core::Settings& s, const char* key, std::string& value) {
    std::string stored = s.setting(key);
    if (!stored.empty()) value = stored;
}

void readPort(const core::Settings& s, const char* key, int& value) {
    if (auto stored = s.settingInt(key); stored && *stored > 0 && *stored < 65536) value = *stored;
}

}  // namespace

LookupConfig LookupConfig::fromSettings(const core::Settings& s) {
    LookupConfig c;
    readString(s, "Cddb_Host", c.cddb.host);
    readPort(s, "Cddb_Port", c.cddb.port);
    readString(s, "Cddb_Path", c.cddb.path);
    readString(s, "Cddb_User", c.cddb.user);
    readString(s, "Cddb_UserHost", c.cddb.userHost);
    readString(s, "MusicBrainz_Scheme", c.musicBrainz.scheme);
    readString(s, "MusicBrainz_Host", c.musicBrainz.host);
    readPort(s, "MusicBrainz_Port", c.musicBrainz.port);
    readString(s, "MusicBrainz_Contact", c.musicBrainz.contact);
    readString(s, "CoverArt_Base", c.coverArtBase);
    readString(s, "CoverShop_Host", c.shopHost);
    readString(s, "Reachability_Host", c.reachabilityHost);
    return c;
}

std::string LookupConfig::userAgent() const {
    std::string contact = musicBrainz.contact;
    if (contact.empty()) {
        CCDDB local({}, {});
        contact = local.localUserName() + "@" + local.localHostName();
    }
    return "Rezevud/1.4 ( " + contact + " )";
}

std::string LookupConfig::musicBrainzBase() const {
    return musicBrainz.scheme + "://" + musicBrainz.host + ":" + std::to_string(musicBrainz.port) +
           "/ws/2/";
}

}  // namespace cd
