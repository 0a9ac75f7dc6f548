#include "system/notebook/uClassDeviceChanges.h"

TClassDeviceChanges::TClassDeviceChanges(Forms &forms)
    : m_forms(forms)
{
    FormCreate();
}

void TClassDeviceChanges::FormCreate()
{
    // Device changes mean nothing until the notebook choice page starts listening.
    fownerExecuteAction = 99;
}
