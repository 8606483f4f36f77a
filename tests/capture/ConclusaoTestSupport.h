#pragma once
// A station with one class (ProcId 5, code "CLI") and three index fields, and the process records the package
// and conclusion tests store. Header-only, shared by the package, read-back and conclusion tests.
#include "tests/SessaoCapturaTeste.h"
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "capture/UConclusao.h"
#include "capture/USessaoCaptura.h"
#include "foundation/UArquivos.h"
#include "foundation/UConfig.h"
#include "foundation/UDbEngine.h"
#include "support/TestStation.h"

namespace conclusao_teste {

inline constexpr int Classe = 5;

inline void Sql(Database& db, const std::string& sql) {
    Query q(db);
    q.Add(sql);
    q.ExecSQL();
}

// Working folders of a station whose base is base (ending in "/").
inline void DefinePastas(TEstacao& estacao, const std::string& base) {
    estacao.DirImages = base + "Images/";
    estacao.DirZip = base + "Zip/";
    estacao.DirControle = base + "Controle/";
    estacao.DirTemp = base + "Temp/";
    for (const std::string& pasta : {estacao.DirImages, estacao.DirZip, estacao.DirTemp})
        std::filesystem::create_directories(pasta);
    estacao.SessionUserName = "operador";
}

inline void Definicoes(Database& db) {
    Sql(db, "insert into ProcDef (ProcID, ProcName, Code, Ativo, ProcType, Digitaliza, RequireFoto, Protocolo) "
            "values (5, 'Cliente', 'CLI', 1, 'FD', 1, 0, 0)");
    Sql(db,
        "insert into IndexDef (IndexID, IndexName, IndexSize, CODE, Type, Ativo) values "
        "(11, 'Nome', 50, 'NOME', 'TX', 1), (12, 'Data', 10, 'DATA', 'DT', 1), (13, 'Valor', 10, 'VALOR', 'NU', 1), "
        "(14, 'Codigo', 10, 'CODIGO', 'TX', 1)");
    Sql(db,
        "insert into ProcIndexDef (Ativo, ProcId, IndexId, IsRequire, IndexOrder, IsSticky, FormatType) values "
        "(1, 5, 11, 1, 1, 0, 'NOMEFMT'), (1, 5, 12, 0, 2, 0, ''), (1, 5, 13, 0, 3, 0, ''), (0, 5, 14, 0, 4, 0, '')");
}

inline rIndice Indice(int id, const std::string& code, const std::string& type, const std::string& valor) {
    rIndice i;
    i.IndexId = id;
    i.IndexCode = code;
    i.IndexName = code;
    i.Type = type;
    i.IndexValue = valor;
    i.Ativo = true;
    return i;
}

// Bytes that look like a page: a compressible run and a random tail.
inline void CriaPagina(const std::string& caminho, unsigned semente, size_t tamanho = 20000) {
    std::mt19937 gerador(semente);
    std::string bytes(tamanho / 2, 'A');
    while (bytes.size() < tamanho)
        bytes += static_cast<char>(gerador() & 0xff);
    WriteFileBytes(caminho, bytes);
}

inline std::string NomePaginaTeste(int processo, int pagina) {
    const std::string stem =
        "001001" + std::string(6 - std::to_string(processo).size(), '0') + std::to_string(processo);
    return pagina == 1 ? stem + ".jpg" : stem + ".00" + std::to_string(pagina - 1);
}

// ProcessoAtual: class 5, one scanned document with the given pages (bare names in DirImages), the index
// values and one check item.
inline void PreparaProcesso(TSessaoCaptura& sessao, int processo, const std::string& nome,
                            const std::vector<std::string>& paginas) {
    sessao.ProcessoAtual = rProcesso{};
    sessao.ProcessoAtual.CaptureProcId = processo;
    sessao.ProcessoAtual.Classe.ProcId = Classe;
    sessao.ProcessoAtual.Classe.ProcName = "Cliente";
    sessao.ProcessoAtual.Classe.Code = "CLI";
    sessao.ProcessoAtual.Classe.Digitaliza = 1;
    rDocs doc;
    doc.DocId = 1;
    doc.DocName = "Documento";
    doc.DocCode = "DOC";
    doc.DocType = 1;
    for (size_t i = 0; i < paginas.size(); ++i)
        doc.Paginas.push_back({static_cast<int>(i) + 1, paginas[i], 0, true});
    if (!paginas.empty()) {
        sessao.ProcessoAtual.Documentos.push_back(doc);
        sessao.ProcessoAtual.NumDocumentos = 1;
    }
    sessao.ProcessoAtual.Indices = {Indice(11, "NOME", "TX", nome), Indice(12, "DATA", "DT", "04/03/2011"),
                                    Indice(13, "VALOR", "NU", "12.50")};
    sessao.ProcessoAtual.Checks = {{"CK1", 1}};
    sessao.ImagensDigitalizadas = !paginas.empty();
    sessao.ArquivosAnexados = false;
    sessao.EditandoProcesso = true;
}

// ProcessoAtual with one document per attached file (IsFile on), as attaching them builds it.
inline void PreparaAnexos(TSessaoCaptura& sessao, int processo, const std::vector<std::string>& arquivos) {
    PreparaProcesso(sessao, processo, "Anexos", {});
    for (const std::string& arquivo : arquivos) {
        rDocs doc;
        doc.DocId = static_cast<int>(sessao.ProcessoAtual.Documentos.size()) + 1;
        doc.DocName = "Documento";
        doc.DocCode = "DOC";
        doc.DocType = 1;
        doc.IsFile = true;
        doc.Paginas.push_back({0, arquivo, 0, false});
        sessao.ProcessoAtual.Documentos.push_back(doc);
    }
    sessao.ProcessoAtual.NumDocumentos = static_cast<int>(arquivos.size());
    sessao.ImagensDigitalizadas = false;
    sessao.ArquivosAnexados = true;
}

// Member names in archive order, as unzip lists them.
inline std::vector<std::string> NomesZip(const std::string& zip) {
    std::string saida;
    RunCommand("{ unzip -Z1 '" + zip + "' 2>/dev/null; }", &saida);
    std::vector<std::string> nomes;
    size_t inicio = 0;
    for (size_t fim; (fim = saida.find('\n', inicio)) != std::string::npos; inicio = fim + 1)
        nomes.push_back(saida.substr(inicio, fim - inicio));
    return nomes;
}

// One member extracted with unzip and the password.
inline std::string ExtraiComUnzip(const std::string& zip, const std::string& membro, const std::string& senha) {
    std::string saida;
    const std::string opcao = senha.empty() ? "" : " -P '" + senha + "'";
    if (RunCommand("{ unzip -p" + opcao + " '" + zip + "' '" + membro + "' 2>/dev/null; }", &saida) != 0)
        return "<falhou>";
    return saida;
}

} // namespace conclusao_teste
