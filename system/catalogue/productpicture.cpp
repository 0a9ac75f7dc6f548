#include "system/catalogue/productpicture.h"

#include "system/controller/uVxUtil.h"

#include <QFileInfo>
#include <QImageReader>

using namespace Qt::Literals::StringLiterals;

namespace rq::gui {

namespace {

QPixmap fitted(const QString &file, const QSize &box)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    // Decoded at the size it is shown at: a list of hundreds of models otherwise decodes
    // every 400 x 400 shot whole, only to scale it down again. The reader scales before
    // it turns the picture upright, so a turned picture is fitted with its sides swapped.
    QSize shown = reader.size();
    if (shown.isValid()) {
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        if (turned)
            shown.transpose();
        shown = shown.scaled(box, Qt::KeepAspectRatio);
        if (turned)
            shown.transpose();
        reader.setScaledSize(shown);
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (!shown.isValid())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(std::move(image));
}

} // namespace

QPixmap productPicture(const TUAPI &api, const QString &pictureUrl, const QSize &box)
{
    const QString cached = api.ImgDir() + api.ExtractFileNameFromURL(pictureUrl);
    if (QFileInfo(cached).isFile()) {
        const QPixmap picture = fitted(cached, box);
        if (!picture.isNull())
            return picture;
    }
    return fitted(api.ExecPath() + u"noimg.jpg"_s, box);
}

} // namespace rq::gui
