#include "app/u_ProjectDetailForm.h"

#include <string>

AbstractCallError::AbstractCallError(const char* operation)
    : std::logic_error(std::string("Abstract Error: ") + operation)
{
}

TProjectDetailForm::TProjectDetailForm(QWidget* owner, qint64 ID, qint64 IDVer)
    : QWidget(owner)
    , _iIDProject(ID)
    , _iIDVersion(IDVer)
{
}

// Both operations are abstract; a descendant that calls the base gets the abstract-call error.
void TProjectDetailForm::ReloadData()
{
    throw AbstractCallError("TProjectDetailForm.ReloadData");
}

void TProjectDetailForm::UpdateControls()
{
    throw AbstractCallError("TProjectDetailForm.UpdateControls");
}

// Every setter re-evaluates the controls, also when the value does not change: a caller that
// hands over all values one after another relies on the last call seeing them all.
void TProjectDetailForm::setFlag(Flag which, bool value)
{
    _flags[static_cast<size_t>(which)] = value;
    UpdateControls();
}

void TProjectDetailForm::setProjectState(qint64 value)
{
    _iProjectState = value;
    UpdateControls();
}

void TProjectDetailForm::setProjectType(qint64 value)
{
    _iProjectType = value;
    UpdateControls();
}

void TProjectDetailForm::setProjectID(const QString& value)
{
    _sProjectID = value;
    UpdateControls();
}

void TProjectDetailForm::setProjectName(const QString& value)
{
    _sProjectName = value;
    UpdateControls();
}
