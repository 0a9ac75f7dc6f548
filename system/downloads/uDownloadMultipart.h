#pragma once

#include "system/gui/controls.h"
#include "system/gui/modalform.h"

class QProgressBar;
class QTimer;

// The resumable firmware download screen: runs one transfer that can stop and go on
// at a later run of the assistant, and shows bytes done, speed and time left.
class TDownloadMultipart : public rq::gui::ModalForm
{
    Q_OBJECT
  public:
    explicit TDownloadMultipart(Forms &forms);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Lstatus = nullptr;
    QLabel *lvelocidade = nullptr;
    QLabel *ltempoEstimado = nullptr;
    QProgressBar *AbProgress = nullptr;
    rq::gui::ImageButton *BtContinuarMaisTarde = nullptr;
    rq::gui::ImageButton *Btcontinuar = nullptr;
    QLabel *Tamanho = nullptr;
    QTimer *iniciaprocesso = nullptr;
    QTimer *Tempo = nullptr;

  protected:
    void FormShow() override;
};
