#include "uFormdownloadextractgeral.h"

using namespace Qt::Literals::StringLiterals;

TExtFiles::TExtFiles(Forms &forms)
    : TModalForm(forms, 735, 592)
{
    setBackground(u"fundo_pagina"_s);
}
