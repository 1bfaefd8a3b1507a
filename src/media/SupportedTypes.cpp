#include "media/SupportedTypes.h"

#include <cctype>

namespace media {

SupportedTypeTexts buildSupportedTypes(const InputTypes& types) {
    SupportedTypeTexts texts;
    for (std::size_t i = 0; i < types.extensions.size(); ++i) {
        std::string pattern = "*.";
        for (char c : types.extensions[i]) {
            if (c == ',')
                pattern += ";*.";
            else
                pattern += char(std::tolower(static_cast<unsigned char>(c)));
        }
        texts.filter += types.descriptions[i] + " (" + pattern + ")|" + pattern + ";|";
        texts.extensions += pattern + ";";
    }
    return texts;
}

const SupportedTypeTexts& supportedTypes() {
    // A function-local static is built once; concurrent first calls wait for it.
    static const SupportedTypeTexts texts = buildSupportedTypes(libraryInputTypes());
    return texts;
}

}  // namespace media
