#pragma once

#include "toolkit/u_ModalRunner.h"

#include <QDialog>
#include <gtest/gtest.h>
#include <typeinfo>

// Answers the modal windows shown from now on, each of which must be a Window: answer fills it in
// and returns the window's result. Any other window fails the test and is rejected.
template <class Window, class Answer> void answerModal(Answer answer)
{
    registers::setModalRunner([answer](QDialog& shown) mutable {
        auto* window = dynamic_cast<Window*>(&shown);
        EXPECT_NE(window, nullptr) << "expected a " << typeid(Window).name() << ", shown "
                                   << shown.metaObject()->className();
        if (!window)
            return int(QDialog::Rejected);
        return int(answer(*window));
    });
}
