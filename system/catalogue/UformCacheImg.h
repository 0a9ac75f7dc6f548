#pragma once

#include "system/gui/modalform.h"

#include <QStringList>

#include <memory>

class QProgressBar;
class QTimer;
class TDownloader;

// The picture-cache dialog: fetches, one after the other, the product pictures that
// the caller listed in `aprodutosurl` (the controller's PrecacheImgs) into the picture
// cache, and closes itself half a second after the last one. A picture that cannot be
// fetched stays missing without a word; the pages show the placeholder in its place.
class TImg : public rq::gui::ModalForm
{
    Q_OBJECT
  public:
    explicit TImg(Forms &forms);
    ~TImg() override;

    QLabel *Label1 = nullptr;
    QLabel *progressoGeral = nullptr;
    QProgressBar *progressBar = nullptr;
    QTimer *FecharForm = nullptr; // 500 ms after the last picture

    QStringList aprodutosurl;
    int aContador = 0;                       // pictures done in this showing
    std::unique_ptr<TDownloader> Downloader; // for one showing

    void FecharFormTimer();

  protected:
    void FormShow() override;
    void FormActivateOnce() override { FormActivate(); }
    void FormActivate();

  private:
    void DownloadPictures();
    void DownloadProgress(TDownloader *sender);
};
