#include "capture/UStatusProcesso.h"
#include "foundation/UDbEngine.h"
#include "support/TabelasTeste.h"
#include "support/TestStation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StatusProcesso, CancelInvalidProcessesMarksImpossibleKeys) {
    TestStation estacao;
    ExecutaSql("insert into CaptureProcs (ProcId, CaptureProcId, Status) values (0, 5, 1)");
    ExecutaSql("insert into CaptureProcs (ProcId, CaptureProcId, Status) values (3, -1, 2)");
    ExecutaSql("insert into CaptureProcs (ProcId, CaptureProcId, Status) values (3, 6, 1)");
    CancelInvalidProcesses(FindDatabase());
    EXPECT_EQ(TextoSql("select group_concat(Status) from (select Status from CaptureProcs order by rowid)"), "8,8,1");
    ExecutaSql("drop table CaptureProcs");
    CancelInvalidProcesses(FindDatabase());
    EXPECT_EQ(estacao.TraceMessages(), std::vector<std::string>{"Falha ao corrigir processos"});
}

// The statuses are the numbers the tables and the server have always used.
TEST(StatusProcesso, NumerosDosStatus) {
    const std::pair<EStatusProcesso, int> casos[] = {
        {EStatusProcesso::AguardandoLote, 1},
        {EStatusProcesso::AguardandoEnvio, 2},
        {EStatusProcesso::NaFila, 3},
        {EStatusProcesso::Importado, 4},
        {EStatusProcesso::AguardandoFila, 5},
        {EStatusProcesso::NaoUsado, 6},
        {EStatusProcesso::AguardandoPermissao, 7},
        {EStatusProcesso::Cancelado, 8},
    };
    for (const auto& [status, numero] : casos)
        EXPECT_EQ(Numero(status), numero);
}

TEST(StatusProcesso, MudancaNomeadaGravaStatusTextoEErros) {
    TestStation estacao;
    ExecutaSql("insert into CaptureProcs (ProcId, CaptureProcId, Status, ErrorCount) values (3, 6, 2, 1)");
    ASSERT_TRUE(AtualizaStatusProcesso(FindDatabase(), StatusZipNaoEncontrado, 6, LocalNow()));
    EXPECT_EQ(TextoSql("select Status || '|' || ErrorDesc || '|' || ErrorCount from CaptureProcs"),
              "2|Arquivo zip não encontrado|2");
    ASSERT_TRUE(AtualizaStatusProcesso(FindDatabase(), StatusImportado, 6, LocalNow()));
    EXPECT_EQ(TextoSql("select Status || '|' || ErrorDesc || '|' || ErrorCount from CaptureProcs"), "4|Importado|2");
}

} // namespace
