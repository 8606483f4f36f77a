/*
 * Tests the process-status helpers against a TestStation database. CancelInvalidProcesses marks
 * rows with impossible keys as cancelled and traces a failure instead of failing the caller. Each
 * status has a fixed number, and AtualizaStatusProcesso applies a named change to a process's
 * status, description and error count.
 */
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
    // ProcId 0 and CaptureProcId -1 are impossible keys; the third row is valid.
    ExecutaSql(estacao.Db(), "insert into CaptureProcs (ProcId, CaptureProcId, Status) values (0, 5, 1)");
    ExecutaSql(estacao.Db(), "insert into CaptureProcs (ProcId, CaptureProcId, Status) values (3, -1, 2)");
    ExecutaSql(estacao.Db(), "insert into CaptureProcs (ProcId, CaptureProcId, Status) values (3, 6, 1)");
    CancelInvalidProcesses(estacao.Db());
    // Ordering by rowid gives insertion order: both invalid rows become 8 (Cancelado), and the
    // valid one keeps 1.
    EXPECT_EQ(
        TextoSql(estacao.Db(), "select group_concat(Status) from (select Status from CaptureProcs order by rowid)"),
        "8,8,1");
    // Without the table the update fails; the only sign is one trace line.
    ExecutaSql(estacao.Db(), "drop table CaptureProcs");
    CancelInvalidProcesses(estacao.Db());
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
    ExecutaSql(estacao.Db(),
               "insert into CaptureProcs (ProcId, CaptureProcId, Status, ErrorCount) values (3, 6, 2, 1)");
    // This change keeps status 2, sets the description and raises ErrorCount from 1 to 2.
    ASSERT_TRUE(AtualizaStatusProcesso(estacao.Db(), StatusZipNaoEncontrado, 6, LocalNow()));
    EXPECT_EQ(TextoSql(estacao.Db(), "select Status || '|' || ErrorDesc || '|' || ErrorCount from CaptureProcs"),
              "2|Arquivo zip não encontrado|2");
    // Importado sets status 4 and its text but leaves the error count at 2.
    ASSERT_TRUE(AtualizaStatusProcesso(estacao.Db(), StatusImportado, 6, LocalNow()));
    EXPECT_EQ(TextoSql(estacao.Db(), "select Status || '|' || ErrorDesc || '|' || ErrorCount from CaptureProcs"),
              "4|Importado|2");
}

} // namespace
