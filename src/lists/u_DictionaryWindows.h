#pragma once

#include "lists/u_dmDictionary.h"

class QProgressDialog;
class QWidget;

// The basic load's progress without a cancel button: a panel over its owner's window when that
// is on screen, else a window of its own; painted at each step, it runs no event loop.
class TDictionaryProgressDialog : public TDictionaryProgress {
public:
    explicit TDictionaryProgressDialog(QWidget* owner);
    ~TDictionaryProgressDialog() override;

    void start(const QString& caption, int minimum, int maximum) override;
    void step() override;
    void finish() override;

    QProgressDialog* dialog() const { return m_dialog; }

private:
    QProgressDialog* const m_dialog;
};

// Puts the code-list cache into the main window's catalog: created after a login with its
// progress dialog, freed at logout, its loaders run by name.
void registerDictionary();
