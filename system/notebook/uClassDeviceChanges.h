#pragma once

#include <QObject>

struct Forms;

namespace rq::devicechanges {
class Monitor;
}

// The hidden listener of the system's device-change broadcasts. While its owner
// action is 0 a device change starts a stick detection on the notebook choice page;
// any other value makes it ignore device changes.
class TClassDeviceChanges : public QObject
{
    Q_OBJECT
  public:
    explicit TClassDeviceChanges(Forms &forms);

    int ownerExecuteAction() const { return fownerExecuteAction; }
    void setOwnerExecuteAction(int value) { fownerExecuteAction = value; }
    bool PacStillLoading() const { return fPacStillLoading; }
    void setPacStillLoading(bool value) { fPacStillLoading = value; }

    Forms &forms() const { return m_forms; }

    // A device came or went.
    void WMDeviceChange();

  private:
    void FormCreate();

    Forms &m_forms;
    int fownerExecuteAction = 0;
    bool fPacStillLoading = false;
    rq::devicechanges::Monitor *m_monitor = nullptr;
};
