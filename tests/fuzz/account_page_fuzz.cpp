// The account web page as the service's site sends it, rewritten so that its
// form posts back to the site before it is saved.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/account_page_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string page(reinterpret_cast<const char*>(data), size);
    const std::string rewritten = RewriteAccountPage(page, "web.test:8443");
    // Rewriting only adds: nothing of the page is lost.
    if (rewritten.size() < page.size()) __builtin_trap();
    return 0;
}
