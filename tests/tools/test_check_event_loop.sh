#!/usr/bin/env bash
# Runs tools/check-event-loop.sh on small trees, a file a case: a nested loop (processEvents of
# either class or through a pointer, a local QEventLoop, posted events sent, the application's exec)
# must fail and be named with its file and line, also in a sanctioned file when it is not the loop
# that file may run; a file without one, a dialog's exec, a comment and a sanctioned place must
# pass. So must a modal progress dialog stepped by setValue (Qt runs processEvents there), named by
# its step.
source "$(dirname "$0")/cases.sh"

# run_case NAME EXPECTED-STATUS NAMED-LINE TEXT FILE: FILE holds the lines of TEXT from line 3; a
# failure must name the file and NAMED-LINE. The cases share a run of the check (cases.sh's
# fixture), each in a file of its own.
run_case() {
    local text
    printf -v text 'void f()\n{\n%s\n}\n' "$4"
    fixture "$1" "$2" "$5" "$text" "$5:$3:"
}

# case NAME EXPECTED-STATUS LINE [FILE]: FILE (default src/app/NAME.cpp) holds LINE at line 3.
case_() { run_case "$1" "$2" 3 "$3" "${4:-src/app/$1.cpp}"; }

case_ core-application 1 '    QCoreApplication::processEvents();'
case_ application-with-flags 1 '    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);'
case_ through-a-pointer 1 '    qApp->processEvents ();'
case_ local-loop 1 '    QEventLoop loop; loop.exec();'
case_ loop-locker 1 '    QEventLoopLocker keep;'
case_ posted-events 1 '    QCoreApplication::sendPostedEvents();'
case_ dispatcher 1 '    thread()->eventDispatcher()->processEvents({});'
case_ main-loop-elsewhere 1 '    return QApplication::exec();'
case_ test-wait 1 '    QTest::qWait(100);'
case_ paint-only 0 '    platform::widgets::paintNow(this);'
case_ other-name 0 '    processEventsLater(this);'
case_ modal-dialog 0 '    if (dialog.exec() == QDialog::Accepted) accept();'
case_ comment 0 '    paint(); // never processEvents() here'
case_ the-main-loop 0 '    return QApplication::exec();' src/main.cpp
case_ the-pause 0 '    QEventLoop pause; pause.exec(QEventLoop::ExcludeUserInputEvents);' src/app/u_dmAppSession.cpp
case_ more-than-the-pause 1 '    QCoreApplication::processEvents();' src/app/u_dmAppSession.cpp
case_ modal-events 0 '    QCoreApplication::processEvents();' src/platform/widgets/PaintNow.cpp
case_ a-loop-beside-modal-events 1 '    QEventLoop loop;' src/platform/widgets/PaintNow.cpp

# progress NAME EXPECTED-STATUS STEP-LINE TEXT [FILE]: a failure must name the step's line (FILE
# by default src/lists/NAME.cpp).
progress() { run_case "$1" "$2" "$3" "$4" "${5:-src/lists/$1.cpp}"; }

progress window-modal-stepped 1 6 '    QProgressDialog progress(owner);
    progress.setWindowModality(Qt::WindowModal);
    progress.show();
    progress.setValue(1);'
progress member-made-modal 1 5 '    : m_dialog(new QProgressDialog(owner))
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setValue(m_dialog->value() + 1);'
progress shared-set-modal 1 5 '    auto dialog = std::make_shared<QProgressDialog>(owner);
    dialog->setModal( true );
    for (int i = 0; i < n; ++i) dialog->setValue(i);'
progress pointer-and-later-step 1 7 '    QProgressDialog* const bar = new QProgressDialog(owner);
    bar->setWindowModality(Qt::WindowModal);
    load();
    // progress
    bar->setValue(2);'
progress not-modal-painted 0 0 '    QProgressDialog progress(owner);
    progress.setWindowModality(Qt::NonModal);
    progress.setValue(1);
    platform::widgets::paintNow(&progress);'
progress modal-never-stepped 0 0 '    QProgressDialog progress(owner);
    progress.setWindowModality(Qt::WindowModal);
    progress.exec();'
progress modal-dialog-other-value 0 0 '    QProgressDialog progress(owner);
    QDialog dialog(owner);
    dialog.setModal(true);
    spin->setValue(3);
    progress.setValue(1);'
progress commented-step 0 0 '    QProgressDialog progress(owner);
    progress.setWindowModality(Qt::WindowModal);
    // progress.setValue(1) would pump the events'
progress the-schedule-save 0 0 '    auto dialog = std::make_shared<QProgressDialog>(owner);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setValue(sent);
    platform::widgets::runModalEvents(*dialog);' src/planning/u_frmProjectTimeSheet.cpp

judge_fixtures

finish
