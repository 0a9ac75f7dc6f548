#include "uformSelectModel.h"

using namespace Qt::Literals::StringLiterals;

TFSModel::TFSModel(Forms &forms)
    : TForm(forms, 735, 592)
{
    setBackground(u"fundo_pagina"_s);
}
