// A client's setting of one board: activation, type and class, flags, title, address, figures.
#include "platform/text.h"
#include "wallboard/wallboard_operations.h"

namespace mox {
namespace {

using Figures = std::array<int32_t, kFigurePositions>;
// The same codes as DefaultFigures gives for the two-line and one-line class; a change there has
// to be made here too.
constexpr Figures kFullFigures{13, 3, 1, 14, 7, 5};
constexpr Figures kOneLineFigures{1, 5, 3, kFigureNone, kFigureNone, kFigureNone};

bool TypeIn(int32_t type, int32_t low, int32_t high) { return type >= low && type <= high; }

// Compares the record's old class with the new one, so it has to run before displayClass is
// overwritten. A type 1 board turned into type 2 gets the one-line figures; one that stays type 1
// keeps the figures it has.
void StoreDefaultFigures(WallboardRecord& r, int32_t type, int32_t newClass) {
    if (TypeIn(type, 3, 4))
        r.figures = {13, 3, kFigureNone, kFigureNone, kFigureNone, kFigureNone};
    else if (TypeIn(type, 5, 6))
        r.figures = {13, 3, 1, kFigureNone, kFigureNone, kFigureNone};
    else if (TypeIn(type, 7, 10))
        r.figures = kFullFigures;
    else if (newClass == kClassTwoLine && r.displayClass == kClassOneLine)
        r.figures = kFullFigures;
    else if (newClass != kClassTwoLine && r.displayClass == kClassTwoLine)
        r.figures = kOneLineFigures;
}

// The figure positions a type takes from a client's update.
int FiguresTaken(int32_t type, bool titleOn) {
    if (TypeIn(type, 3, 4)) return 2;
    if (type == 2 || TypeIn(type, 5, 6)) return 3;
    if (type == 1 || TypeIn(type, 7, 10)) return titleOn ? 3 : kFigurePositions;
    return 0;
}

bool TitleAllowed(int32_t type, int32_t displayClass) {
    if (TypeIn(type, 3, 6)) return false;
    return displayClass != kClassOneLine || TypeIn(type, 7, 10);
}

}  // namespace

int UpdateWallboard(Wallboards& wb, const WallboardUpdate& u) {
    if (!ValidSlot(u.slot)) return 1;
    std::lock_guard work(wb.work);
    const int32_t newClass = DisplayClassOfType(u.type);
    bool recount = false;
    {
        LockedBoard b(wb.table, u.slot);
        WallboardRecord& r = b.record();
        if (u.active) {
            if (r.displayClass == kClassInactive) {
                // Activation already sets the new class, so the class-change branches below do
                // nothing for a slot that was inactive.
                if (ActivateWallboard(b, newClass, wb.clock.NowSeconds()) != 0) return 1;
                wb.table.anyActive = true;
            }
            r.type = u.type;
            StoreDefaultFigures(r, u.type, newClass);
            if (r.displayClass != newClass) {
                // A board of the other class: its screen starts blank and is drawn anew.
                r.shown = MakeBoardScreen(newClass == kClassOneLine);
                if (r.display) r.display->lastScreen[0] = '\0';
            }
            r.displayClass = newClass;
            r.group = u.group;
            r.titleOn = u.titleOn ? 1 : 0;
            r.summary = u.summary ? 1 : 0;
            r.buzzer = u.buzzer ? 1 : 0;
            if (r.titleOn) {
                if (!TitleAllowed(u.type, newClass)) {
                    r.titleOn = 0;
                } else if (std::string_view(u.title).substr(0, kTitleLength) != TextOf(r.title)) {
                    // The comparison cuts the new title to 16 characters because that is all the
                    // record keeps; uncut, a longer title would look changed on every update.
                    SetText(r.title, u.title);
                    // Spoiling the remembered first figure is what makes the next refresh send the
                    // new title.
                    if (r.display) r.display->lastValues[0] = 9999;
                }
            }
        } else if (r.display) {
            if (DeactivateWallboard(b) != 0) return 1;
            r.group = 0;
            r.displayClass = kClassInactive;
            r.type = 0;
            r.titleOn = r.summary = r.buzzer = 0;
            // The recount waits until this board's lock is gone: the loop below locks slots in
            // turn, this one possibly among them, and a std::mutex must not be locked twice by one
            // thread.
            recount = true;
        }
        SetText(r.address, u.address);
        // Uses the stored type and the title flag as settled above: a type 7 board takes three
        // figures with a title and six without, and a slot just deactivated has type 0 and takes
        // none.
        const int taken = FiguresTaken(r.type, r.titleOn == 1);
        for (int i = 0; i < taken; ++i) r.figures[i] = u.figures[i];
    }
    if (recount) {
        bool any = false;
        for (int slot = 0; slot < kWallboardSlots && !any; ++slot) {
            LockedBoard b(wb.table, slot);
            any = b.record().displayClass != kClassInactive;
        }
        wb.table.anyActive = any;
    }
    return 0;
}

}  // namespace mox
