#pragma once
// D111: a settings file named with --config that is not there: the window
// names the file and offers to make it (empty: the defaults, saved there as
// the operator changes them) or to leave; a mistyped name is seen before any
// folder is made.

#include <string>

class QWidget;

namespace kalvo {

enum class SettingsFileAnswer { Created, Declined, Failed };

// Asks, and makes the file (and its folders) when told to; error says why it could not.
SettingsFileAnswer OfferToCreateSettingsFile(const std::string& path, std::string& error, QWidget* parent = nullptr);

} // namespace kalvo
