#pragma once

#include <string>
#include <string_view>

// Reading the shop's result page: the product picture's address and HTML entities.
namespace cd::cover {

// Named Latin-1 entities, "&amp;" and friends, decimal and hexadecimal references; the text
// is UTF-8, so characters above 127 come out as their UTF-8 bytes.
std::string decodeEntities(std::string_view text);

// The src of the first img element whose id is exactly "prodImage", entity-decoded; empty
// when there is none.
std::string scrapeProductImage(const std::string& page);

// The attribute rule of the scraper: the name is found as a plain substring of the
// lower-cased element (so "id" also matches inside "width"); the value is cut from the
// element's own text and entity-decoded.
std::string readAttribute(const std::string& element, const std::string& lowerElement,
                          const std::string& name);

}  // namespace cd::cover
