/*
 * Declares the yes/no dialog, whose buttons close it with a yes or no result and whose layout is
 * owned through a pointer to a type that is only forward-declared here.
 */
#pragma once

#include "system/gui/controls.h"
#include "system/gui/modalform.h"

#include <memory>

class DialogLayout;

// The yes/no dialog.
class TmsgSimNao : public rq::gui::ModalForm
{
    Q_OBJECT
  public:
    explicit TmsgSimNao(Forms &forms);
    // Defined in the .cpp, where DialogLayout is complete, as the unique_ptr's deleter requires.
    ~TmsgSimNao() override;

    QLabel *Image3 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *mensagem = nullptr;
    rq::gui::ImageButton *BtnNao = nullptr;
    rq::gui::ImageButton *BtnSim = nullptr;

    void BtnSimClick() { setModalResult(rq::gui::mrYes); }
    void BtnNaoClick() { setModalResult(rq::gui::mrNo); }

  protected:
    void FormShow() override;
    int escapeAnswer() const override { return rq::gui::mrNo; }

  private:
    std::unique_ptr<DialogLayout> m_layout;
};
