/*
 * Defines layout 6 once, as a static record, and draws it through the shared CriaPdfProtocolo. The
 * same record also serves as the starting point that other layouts copy.
 */
#include "protocolo/UProtOrdalis.h"

const rLayoutProtocolo& LayoutOrdalis() {
    // Initialised on the first call only; the copies taken from it start from these fields.
    static const rLayoutProtocolo layout = [] {
        rLayoutProtocolo l;
        l.Tipo = 6;
        l.NomeBuilder = "CriaPdfProtocoloOrdalis";
        l.CriaPdf = CriaPdfProtocoloOrdalis;
        l.Codigos = {"NUMESTOQUE", "NUMPLACA", "DOCSOBRIGAPF", "DOCSOBRIGAPJ"};
        l.Informacao = {{270, "Regional:", EInfoProtocolo::Local},
                        {180, "Estação:", EInfoProtocolo::Estacao},
                        {95, "DATA/HORA DA EMISSÃO:", EInfoProtocolo::Emissao}};
        using C = ECampoProtocolo;
        // Widths total 550; the last column joins the values at positions 2 and 3 with nothing
        // between them.
        l.Colunas = {Coluna(20, "Num", C::Sequencia),      Coluna(50, "Data de Capt.", C::DataCaptura),
                     Coluna(70, "Tipo", C::NomeClasse),    Coluna(70, "Num Estoque", C::Valores, {0}),
                     Coluna(70, "Placa", C::Valores, {1}), Coluna(270, "Tipo do Documento", C::Valores, {2, 3})};
        return l;
    }();
    return layout;
}

bool CriaPdfProtocoloOrdalis(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                             const std::tm& emissao, const std::string& arquivo) {
    return CriaPdfProtocolo(LayoutOrdalis(), config, numero, processos, emissao, arquivo);
}
