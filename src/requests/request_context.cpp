#include "requests/request_context.h"

#include "requests/request_table.h"

namespace mox {

void WriteFunctionFailed(RequestContext& ctx) {
    if (ctx.writeOut) ctx.writeOut(std::string(kFunctionFailedText) + "\n");
}

}  // namespace mox
