#pragma once

#include "doctor/Troubleshooting.h"

#include <QString>

#include <functional>

class DesignButton;
class QWidget;

// What the window does for a troubleshooting action; the screens hand every action to it.
using PerformAction = std::function<void(const Troubleshooting::Action&)>;

// The label of an action button: one German text and one symbol per kind of action, the same in
// the guide rows of the diagnosis page and in the steps of the error sheet. The address or text an
// action carries is never shown.
namespace ActionLabel {

QString text(Troubleshooting::Action::Kind kind);
QString symbol(Troubleshooting::Action::Kind kind);

// A bordered button of the small control size with the action's label; pressing it hands the
// action to `perform`.
DesignButton* button(const Troubleshooting::Action& action, const PerformAction& perform, QWidget* parent);

} // namespace ActionLabel
