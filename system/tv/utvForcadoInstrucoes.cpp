#include "system/tv/utvForcadoInstrucoes.h"

TtvForcadoInstrucoes::TtvForcadoInstrucoes(Forms &forms)
    : TvInstructionPage(forms)
{
}
