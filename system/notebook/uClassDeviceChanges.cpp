#include "system/notebook/uClassDeviceChanges.h"

#include "platform/devicechanges.h"
#include "system/notebook/uNotebookStep1.h"
#include "system/startup/forms.h"

#include <QTimer>

TClassDeviceChanges::TClassDeviceChanges(Forms &forms)
    : m_forms(forms)
{
    FormCreate();
}

void TClassDeviceChanges::FormCreate()
{
    // Device changes mean nothing until the notebook choice page starts listening.
    fownerExecuteAction = 99;
    m_monitor = new rq::devicechanges::Monitor(this);
    connect(m_monitor, &rq::devicechanges::Monitor::changed, this, &TClassDeviceChanges::WMDeviceChange);
}

void TClassDeviceChanges::WMDeviceChange()
{
    if (fownerExecuteAction != 0 || !m_forms.NotebookStep1)
        return;
    // Every change starts the half second again: a stick brings its disk and its volumes
    // one after the other, and one detection looks at them all.
    m_forms.NotebookStep1->TickStartFirstPass->start();
}
