// artpreview <output folder> [scale]
//
// Renders every picture under :/art to <name>.png at its own size (times scale, for a
// closer look at the details), and composes a few
// mock-ups (maquete_*.png) that place the pictures and sample texts where the screens
// put them, to judge how they read together. Runs without a display.
#include "system/resources/art.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <vector>

namespace {

const QColor gold(205, 154, 51);
const QColor white(255, 255, 255);

QImage render(const QString &name, QSize size = {})
{
    QSvgRenderer svg(QStringLiteral(":/art/") + name);
    if (!svg.isValid())
        return {};
    if (size.isEmpty())
        size = svg.defaultSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    return image;
}

struct Layer
{
    QString picture; // empty: a text
    int x, y;
    QString text = {};
    int pixels = 0;
    QColor colour = white;
    bool bold = false;
    int width = 0, height = 0; // text box, word-wrapped when width is given
    QString family = QStringLiteral("Lato");
    Qt::Alignment align = Qt::AlignLeft;
};

QImage compose(QSize size, const std::vector<Layer> &layers)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(16, 31, 50));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const Layer &layer : layers) {
        if (!layer.picture.isEmpty()) {
            painter.drawImage(layer.x, layer.y, render(layer.picture));
            continue;
        }
        QFont font(layer.family);
        font.setPixelSize(layer.pixels);
        font.setBold(layer.bold);
        painter.setFont(font);
        painter.setPen(layer.colour);
        if (layer.width > 0)
            painter.drawText(QRect(layer.x, layer.y, layer.width, layer.height),
                             layer.align | Qt::AlignTop | Qt::TextWordWrap, layer.text);
        else
            painter.drawText(QRect(layer.x, layer.y, size.width() - layer.x, 400),
                             Qt::AlignLeft | Qt::AlignTop, layer.text);
    }
    return image;
}

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

std::vector<std::pair<QString, QImage>> mockups()
{
    std::vector<std::pair<QString, QImage>> out;
    const int sx = 281, sy = 40; // the stage inside the main window
    out.emplace_back(
        s("maquete_principal"),
        compose({1022, 638},
                {{s("fundo_principal.svg"), 0, 0},
                 {s("btn_minimizar.svg"), 952, 2},
                 {s("btn_fechar_hover.svg"), 982, 2},
                 {{}, 59, 266, s("Sistema Operacional 12 - 64 bits"), 14, gold, true, 166, 71, s("Lato")},
                 {{}, 59, 365, s("CPU: Processador de 8 núcleos a 3,60 GHz"), 13, white, false, 166, 84},
                 {{}, 59, 466, s("Memória: 16384 MB"), 13},
                 {{}, 59, 487, s("Cap do Disco : 476 GB"), 13},
                 {{}, 59, 508, s("Disco livre: 212 GB"), 13},
                 {s("fundo_pagina.svg"), sx, sy},
                 {s("ilustracao_boas_vindas.svg"), sx + 400, sy + 150},
                 {{}, sx + 30, sy + 40, s("Bem vindo ao Zividezezu Davuvoduvev Quelmora"), 24, gold},
                 {{},
                  sx + 30,
                  sy + 110,
                  s("Olá, com o Zividezezu Davuvoduvev Quelmora é possível\natualizar seu "
                    "dispositivo e retornar aos padrões de fábrica."),
                  15},
                 {{},
                  sx + 30,
                  sy + 190,
                  s("Essa atualização é capaz de corrigir problemas como:\n\n   - Travamento "
                    "no logo\n   - Esquecimento de senha\n   - Memória cheia\n   - "
                    "Dispositivo lento\n   - Etc."),
                  15},
                 {s("btn_avancar.svg"), sx + 545, sy + 520},
                 {{}, 0, 622, s("1.0.0.1"), 11, white, false, 0, 0, s("Roboto")},
                 {{}, 51, 618, s("Protocolo: 20240611-000123"), 12, white}}));
    out.emplace_back(s("maquete_dialogo"),
                     compose({735, 592}, {{s("fundo_dialogo.svg"), 0, 0},
                                          {s("caixa_dialogo.svg"), 65, 159},
                                          {{}, 208, 179, s("Zividezezu Davuvoduvev Quelmora"), 21, gold},
                                          {{},
                                           99,
                                           226,
                                           s("Não foi possível se comunicar com o servidor de atualização"),
                                           16,
                                           white,
                                           false,
                                           521,
                                           137,
                                           s("Lato"),
                                           Qt::AlignHCenter},
                                          {s("btn_cancelar.svg"), 127, 391},
                                          {s("btn_confirmar_hover.svg"), 453, 391}}));
    out.emplace_back(s("maquete_simnao"),
                     compose({735, 592}, {{s("fundo_dialogo.svg"), 0, 0},
                                          {s("caixa_dialogo.svg"), 65, 159},
                                          {{}, 208, 179, s("Zividezezu Davuvoduvev Quelmora"), 21, gold},
                                          {{},
                                           114,
                                           232,
                                           s("Deseja realmente encerrar o sistema?"),
                                           16,
                                           white,
                                           false,
                                           521,
                                           137,
                                           s("Lato"),
                                           Qt::AlignHCenter},
                                          {s("btn_nao.svg"), 127, 391},
                                          {s("btn_sim.svg"), 525, 391}}));
    out.emplace_back(
        s("maquete_tipo"),
        compose({735, 592},
                {{s("fundo_pagina.svg"), 0, 0},
                 {{}, 30, 40, s("Escolha o tipo de dispositivo para atualização ou recuperação"), 22, gold},
                 {s("tipo_celular_hover.svg"), 40, 170},
                 {s("tipo_tablet.svg"), 260, 170},
                 {s("tipo_tv.svg"), 480, 170},
                 {s("tipo_notebook.svg"), 260, 390}}));
    out.emplace_back(
        s("maquete_confirmacao"),
        compose({735, 592},
                {{s("fundo_pagina.svg"), 0, 0},
                 {{}, 30, 30, s("Confirme seu dispositivo:"), 24, gold},
                 {s("moldura_dispositivo.svg"), 30, 90},
                 {s("sem_imagem.svg"), 30, 90},
                 {{}, 420, 110, s("Modelo: VX-C20 Duo"), 18, white, true},
                 {{}, 420, 170, s("Confirme o procedimento"), 18, gold},
                 {{},
                  420,
                  210,
                  s("Atenção, todos os dados do seu\ndispositivo serão apagados.\nNão será possível "
                    "recuperá-los.\n\nSe possível, realize o backup\nde suas informações."),
                  15},
                 {s("check_marcado.svg"), 420, 390},
                 {{}, 448, 391, s("Aceito os termos e quero prosseguir."), 15},
                 {s("btn_voltar.svg"), 30, 520},
                 {s("btn_avancar.svg"), 545, 520}}));
    out.emplace_back(
        s("maquete_modelos"),
        compose({735, 592},
                {{s("fundo_pagina.svg"), 0, 0},
                 {{}, 30, 30, s("Selecione seu modelo abaixo:"), 24, gold},
                 {s("ajuda.svg"), 400, 78},
                 {{}, 90, 140, s("Como encontrar o radical do produto ?"), 20, gold},
                 {{}, 90, 172, s("É possível encontrar o radical na parte traseira do produto."), 15},
                 {s("etiqueta_produto.svg"), 90, 205},
                 {{},
                  90,
                  440,
                  s("O radical são os ultimos 5 digitos do número de série (S/N) .\nNo exemplo acima "
                    "o radical é o WU42R"),
                  15},
                 {s("btn_voltar.svg"), 30, 520}}));
    out.emplace_back(s("maquete_atualizacao"),
                     compose({735, 592}, {{s("fundo_pagina.svg"), 0, 0},
                                          {{}, 30, 30, s("Zividezezu Davuvoduvev Quelmora"), 24, gold},
                                          {s("atualizacao_sistema.svg"), 257, 110},
                                          {{},
                                           0,
                                           360,
                                           s("Procurando atualizações..."),
                                           18,
                                           gold,
                                           false,
                                           735,
                                           30,
                                           s("Lato"),
                                           Qt::AlignHCenter}}));
    out.emplace_back(s("maquete_arquivos"),
                     compose({735, 592}, {{s("fundo_pagina.svg"), 0, 0},
                                          {{}, 8, 20, s("Processando arquivos"), 24, gold},
                                          {s("processando_arquivos.svg"), 247, 120},
                                          {{}, 8, 423, s("Progresso: 42% "), 14},
                                          {{}, 8, 489, s("Processando Arquivos Auxiliares..."), 14}}));
    out.emplace_back(
        s("maquete_sucesso"),
        compose({735, 592}, {{s("fundo_sucesso.svg"), 0, 0},
                             {{}, 10, 10, s("Dispositivo atualizado com sucesso!"), 27, gold},
                             {s("sucesso.svg"), 257, 110},
                             {{},
                              10,
                              350,
                              s("Retire o cabo USB e pressione o botão power, caso seu dispositivo não ligue "
                                "automaticamente."),
                              20,
                              white,
                              false,
                              673,
                              59},
                             {s("btn_fechar_texto.svg"), 308, 493}}));
    out.emplace_back(s("maquete_processando"), compose({735, 592}, {{s("fundo_processando.svg"), 0, 0},
                                                                    {{},
                                                                     181,
                                                                     276,
                                                                     s("Processando, aguarde..."),
                                                                     33,
                                                                     gold,
                                                                     false,
                                                                     373,
                                                                     40,
                                                                     s("Lato"),
                                                                     Qt::AlignHCenter}}));
    return out;
}

// Every picture on one sheet, each fitted into a cell and named below it.
QImage contactSheet(const QStringList &names)
{
    const int cell = 250, label = 22, columns = 5;
    const int rows = (int(names.size()) + columns - 1) / columns;
    QImage sheet(columns * cell, rows * (cell + label), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(16, 31, 50));
    QPainter painter(&sheet);
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(12);
    painter.setFont(font);
    for (int i = 0; i < names.size(); ++i) {
        const QRect box((i % columns) * cell, (i / columns) * (cell + label), cell, cell);
        QSvgRenderer svg(QStringLiteral(":/art/") + names[i]);
        QSize size = svg.defaultSize();
        if (size.width() > cell - 16 || size.height() > cell - 16)
            size.scale(cell - 16, cell - 16, Qt::KeepAspectRatio);
        const QRect target(QPoint(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2),
                           size);
        svg.render(&painter, target);
        painter.setPen(QColor(143, 165, 193));
        painter.drawText(QRect(box.left(), box.bottom(), cell, label), Qt::AlignCenter, names[i]);
    }
    return sheet;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const double scale = argc == 3 ? QByteArray(argv[2]).toDouble() : 1.0;
    if (argc < 2 || argc > 3 || scale <= 0) {
        std::fprintf(stderr, "usage: artpreview <output folder> [scale]\n");
        return 2;
    }
    rq::art::registerPictures();
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "artpreview: cannot create %s\n", argv[1]);
        return 1;
    }
    int failures = 0;
    QStringList names;
    QDirIterator it(QStringLiteral(":/art"), {QStringLiteral("*.svg")}, QDir::Files);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        names << file.fileName();
        const QSize size = QSvgRenderer(file.filePath()).defaultSize();
        const QImage image = render(file.fileName(), (QSizeF(size) * scale).toSize());
        const QString target = out.filePath(file.completeBaseName() + QStringLiteral(".png"));
        if (image.isNull() || !image.save(target)) {
            std::fprintf(stderr, "artpreview: %s failed\n", qPrintable(file.fileName()));
            ++failures;
        }
    }
    names.sort();
    if (!contactSheet(names).save(out.filePath(QStringLiteral("folha_de_contato.png"))))
        ++failures;
    for (const auto &[name, image] : mockups())
        if (!image.save(out.filePath(name + QStringLiteral(".png"))))
            ++failures;
    return failures == 0 ? 0 : 1;
}
