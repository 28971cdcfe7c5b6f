// The command-line parser on outside bytes: the bytes split at NUL into parameters, as argv
// hands them over.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "app/CommandLine.h"
#include "text/Errors.h"

namespace {

// A switch that may follow a batch run's parameters: its key begins the parameter, in any
// letter case.
bool IsLastSwitch(std::string_view param) {
    static constexpr std::array<std::string_view, 3> kKeys = {"/HISTORY:", "/METRICS:", "/ALERT:"};
    for (std::string_view key : kKeys) {
        if (param.size() < key.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i) {
            const char c = param[i];
            same = (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) == key[i];
        }
        if (same)
            return true;
    }
    return false;
}

// A batch run: three to five parameters, followed by none to three of the last switches.
bool ExpectBatch(const std::vector<std::string>& params) {
    for (std::size_t switches = 0; switches <= 3 && switches <= params.size(); ++switches) {
        const std::size_t rest = params.size() - switches;
        if (switches > 0 && !IsLastSwitch(params[rest]))
            break;
        if (rest >= 3 && rest <= 5)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace k32;
    std::vector<std::string> params;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; start <= bytes.size();) {
        const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
        params.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    if (size == 0)
        params.clear();
    ReportSettings settings;
    CommandLine line;
    try {
        line = ParseCommandLine(params, fuzz::WorkFolder(), settings);
    } catch (const KestramaError& e) {
        // A wrong command line is reported and the program exits 2: only conversion errors.
        if (e.kind != ErrorKind::Conversion)
            fuzz::Fail(std::string("command line raised another error: ") + e.what());
        return 0;
    }
    if (line.windowMode == ExpectBatch(params))
        fuzz::Fail("batch mode does not follow the parameter count and the last switches");
    return 0;
}
