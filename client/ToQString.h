#pragma once
// Texts from the plain C++ side (host names, addresses, a system's reasons) are UTF-8.
#include <QString>
#include <string>

inline QString ToQString(const std::string& s) { return QString::fromStdString(s); }
