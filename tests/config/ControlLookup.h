#pragma once
#include <QWidget>

#include <gtest/gtest.h>

namespace mirkal::config::test {

// A control of a window by its object name, to press and type into as a
// user does.
template <typename W>
W* Control(QWidget& window, const char* name) {
    W* control = window.findChild<W*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
}

} // namespace mirkal::config::test
