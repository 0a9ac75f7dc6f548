#pragma once

// The assistant's look in one place: the sizes of its screens, its palette and the
// font families its forms name. The pictures under art/ are drawn in the same palette.

#include <QColor>
#include <QSize>
#include <QString>

namespace rq::look {

// The main window's stage, and every page and dialog shown in it or over it.
inline constexpr QSize PageSize(735, 592);
// The white screens of the flashing and download flows.
inline constexpr QSize FlowScreenSize(720, 620);

inline constexpr QColor Stage(12, 24, 39);  // the main window's stage
inline constexpr QColor Page(16, 31, 50);   // the ground of the pages
inline constexpr QColor Gold(205, 154, 51); // titles, bars, highlights
inline constexpr QColor Ink(16, 31, 50);    // text on the white screens
inline constexpr QColor White(255, 255, 255);

// The font families as the forms name them. The two Gilmer families are not free: the
// program folder carries free families of a similar look that stand in under these
// names.
inline const QString TitleFamily = QStringLiteral("Gilmer Light");   // titles and messages
inline const QString MediumFamily = QStringLiteral("Gilmer Medium"); // survey, badges, captions
inline const QString TextFamily = QStringLiteral("Roboto");          // running text

} // namespace rq::look
