// The message operations and the use counts of the stored messages.
#include "platform/text.h"
#include "wallboard/wallboard_operations.h"

namespace mox {
namespace {

bool ValidKey(int key) { return key >= 0 && key < kMessageSlots; }

// Takes and releases the lists lock by itself, so the callers below do not hold it while they lock
// boards.
bool MessageStored(Wallboards& wb, int key) {
    std::lock_guard lists(wb.lists.lock);
    return wb.lists.messages[key].has_value();
}

// Queues the message on the boards `wanted` chooses; true when one took it.
template <class Wanted>
bool QueueBroadcast(Wallboards& wb, int key, Wanted wanted) {
    bool queued = false;
    for (int slot = 0; slot < kWallboardSlots; ++slot) {
        LockedBoard b(wb.table, slot);
        if (!b.record().display || !wanted(b.record())) continue;
        // A board that refuses the entry does not stop the loop; one acceptance is enough for
        // success.
        if (EnqueueScreen(b, kCategoryBroadcast, key) == 0) queued = true;
    }
    return queued;
}

}  // namespace

void RaiseUseCount(Wallboards& wb, int key) {
    if (!ValidKey(key)) return;
    std::lock_guard lists(wb.lists.lock);
    auto& m = wb.lists.messages[key];
    // Stops at 255 instead of going on. A count above 0 is what makes DeleteMessage refuse.
    if (m && m->useCount < 255) ++m->useCount;
}

void LowerUseCount(Wallboards& wb, int key) {
    if (!ValidKey(key)) return;
    std::lock_guard lists(wb.lists.lock);
    auto& m = wb.lists.messages[key];
    if (m && m->useCount > 0) --m->useCount;
}

int AddMessage(Wallboards& wb, int key, std::string_view text) {
    if (!ValidKey(key)) return 1;
    std::lock_guard work(wb.work);
    std::lock_guard lists(wb.lists.lock);
    auto& slot = wb.lists.messages[key];
    // A new text replaces the message of an occupied key, but an empty one is refused and the old
    // message stays. On a free key an empty text is stored.
    if (slot && text.empty()) return 1;
    slot = MakeMessage(text, 0, wb.language.load());
    return 0;
}

int DeleteMessage(Wallboards& wb, int key) {
    if (!ValidKey(key)) return 1;
    std::lock_guard work(wb.work);
    std::lock_guard lists(wb.lists.lock);
    auto& slot = wb.lists.messages[key];
    // Deleting a free key counts as done, while a message in use returns 1 and stays.
    if (!slot) return 0;
    if (slot->useCount > 0) return 1;
    slot.reset();
    return 0;
}

int EditMessage(Wallboards& wb, int key, std::string_view text) {
    if (!ValidKey(key)) return 1;
    std::lock_guard work(wb.work);
    std::lock_guard lists(wb.lists.lock);
    auto& slot = wb.lists.messages[key];
    if (!slot) return 1;
    SetText(slot->text, text);
    // The figure list belongs to the old text, so it is parsed again under the same lock; a reader
    // never sees the new text with the old list.
    ParseMessageFigures(*slot, wb.language.load());
    return 0;
}

int SendMessageToAll(Wallboards& wb, int key) {
    if (!ValidKey(key)) return 1;
    // Held from the check to the last enqueue. DeleteMessage needs the same lock, so the message
    // cannot be deleted in between.
    std::lock_guard work(wb.work);
    if (!MessageStored(wb, key)) return 1;
    return QueueBroadcast(wb, key, [](const WallboardRecord&) { return true; }) ? 0 : 1;
}

int SendMessageToGroup(Wallboards& wb, int key, int group) {
    if (!ValidKey(key)) return 1;
    std::lock_guard work(wb.work);
    if (!MessageStored(wb, key)) return 1;
    return QueueBroadcast(wb, key, [group](const WallboardRecord& r) { return r.group == group; }) ? 0 : 1;
}

}  // namespace mox
