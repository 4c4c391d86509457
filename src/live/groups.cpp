/*
 * Checks the group number before it indexes the group records for a name.
 */
#include "live/groups.h"

#include "platform/text.h"

namespace mox {

std::string_view GroupName(const LiveState& state, int32_t group) {
    if (group < 0 || group > kGroupCount) return "";
    return TextOf(state.groups[group].name);
}

}  // namespace mox
