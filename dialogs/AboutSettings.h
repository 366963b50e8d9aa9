#pragma once
// What the About box says about who made the program and where to reach them. Change
// them here; nothing else holds them.
namespace about {
inline constexpr char CreditLine[] = "Written by the Brindle team";
// Shown in the box, and opened when clicked.
inline constexpr char AuthorAddress[] = "developers@brindle-telnet.org";
inline constexpr char AuthorLink[] =
    "mailto:The Brindle developers <developers@brindle-telnet.org>";
inline constexpr char MakerAddress[] = "info@brindle-telnet.org";
inline constexpr char MakerLink[] = "mailto:Brindle project <info@brindle-telnet.org>";
inline constexpr char WebAddress[] = "www.brindle-telnet.org";
inline constexpr char WebLink[] = "https://www.brindle-telnet.org/";
inline constexpr char DistributionNotice[] =
    "Brindle may be copied and given away freely.\nIt comes with no warranty of any kind.";

// Programs that show what the computer is made of, tried in this order along PATH.
inline constexpr const char* SysInfoPrograms[] = {
    "hardinfo2",           "hardinfo", "kinfocenter", "gnome-system-monitor",
    "mate-system-monitor", "lshw-gtk",
};
}  // namespace about
