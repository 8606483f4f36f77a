#include "foundation/UChaves.h"

#include "foundation/UConfig.h"
#include "foundation/UProfile.h"

namespace {

std::string ReadKey(const char* key, const char* def) {
    const std::string value = ProfileFile::Load(KeyFilePath()).ReadString("Chaves", key, "");
    // An empty setting would be an all-zero key or an open package: the default stands in.
    return value.empty() ? def : value;
}

} // namespace

std::string KeyFilePath() {
    const std::string ini = ResolveProfilePath(IniFileName);
    const size_t slash = ini.rfind('/');
    return slash == std::string::npos ? "ordalis.key" : ini.substr(0, slash + 1) + "ordalis.key";
}

std::string PassPhrase() {
    return ReadKey("PassPhrase", "MarblePonyQuartz");
}

std::string SenhaPacote() {
    return ReadKey("SenhaPacote", "pebblemorrow");
}
