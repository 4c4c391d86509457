/*
 * Builds stored messages and finds the figure codes in their text, so that a change of language
 * needs only another parse.
 */
#include "wallboard/wallboard_lists.h"

#include "platform/text.h"
#include "wallboard/figure_codes.h"

namespace mox {

void ParseMessageFigures(WallboardMessage& message, int language) {
    // Clears the result of an earlier parse; 15 is one past the last code index, 14.
    message.figureSlots.fill(15);
    std::string_view text = TextOf(message.text);
    size_t found = 0;
    for (size_t i = text.find('('); i != std::string_view::npos && found < message.figureSlots.size();
         i = text.find('(', i + 1)) {
        std::string_view four = text.substr(i, 4);
        for (int index = 0; index < 15; ++index)
            if (four == FigureCodeString(language, index)) {
                // A code that occurs twice fills two slots.
                message.figureSlots[found++] = index;
                break;
            }
    }
}

WallboardMessage MakeMessage(std::string_view text, uint8_t useCount, int language) {
    WallboardMessage m;
    m.useCount = useCount;
    SetText(m.text, text);
    ParseMessageFigures(m, language);
    return m;
}

}  // namespace mox
