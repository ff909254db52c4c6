// Where the run writes on the 80x25 screen (rows and columns 1-based): the
// progress bar, the prompt area and the error screen.
#pragma once

#include "platform/int16.h"

namespace willasm::layout {

// Console texts: row 25 is never written, and a text ends by column 76.
constexpr int16 kLastTextRow = 24;
constexpr int16 kLastTextColumn = 76;

// The progress bar: kProgressCells cells from column 11 of row 7.
constexpr int16 kProgressRow = 7;
constexpr int16 kProgressColumn = 11;
constexpr int kProgressCells = 60;

// The prompt area, blanked before and after every prompt.
constexpr int16 kPromptTop = 14;
constexpr int16 kPromptBottom = 21;
constexpr int16 kPromptLeft = 5;
constexpr int16 kPromptWidth = 71;  // columns 5 to 75
// The two message lines: rows 15 and 16.
constexpr int16 kPromptLineRow = 15;
constexpr int16 kPromptLineColumn = 7;
// A status notice: the printer problem, "Printing...".
constexpr int16 kNoticeRow = 18;
constexpr int16 kNoticeColumn = 35;
// A printer's own words on its problem (a queue of the print service):
// the row between the notice and the answers, from the message column.
constexpr int16 kProblemWordsRow = 19;
// The answers: "Press", the key label, what the key does.
constexpr int16 kAnswerRRow = 20;
constexpr int16 kAnswerCRow = 21;
constexpr int16 kAnswerPressColumn = 20;
constexpr int16 kAnswerKeyColumn = 25;
constexpr int16 kAnswerTextColumn = 28;

// The error screen: its lines two rows apart from row 8, and the cursor.
constexpr int16 kErrorTopRow = 8;
constexpr int16 kErrorRowStep = 2;
constexpr int16 kErrorColumn = 8;
constexpr int16 kErrorEnterColumn = 15;
constexpr int16 kErrorCursorRow = 22;
constexpr int16 kErrorCursorColumn = 36;

}  // namespace willasm::layout
