#pragma once

// Who made the program and how to reach them, as the Info window shows it.
// The addresses live under the reserved .example domain.
namespace ui::maker {

inline constexpr char kCallsign[] = "QB5RT";
inline constexpr char kCopyright[] = "Copyright (c) 2022 QB5RT";
inline constexpr char kCopyrightSecondLine[] = "Free software, ISC licence";
inline constexpr char kHomepage[] = "https://qb5rt.example";
inline constexpr char kEmail[] = "qb5rt@qb5rt.example";

}  // namespace ui::maker
