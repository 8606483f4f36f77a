#pragma once
// Receipts read back with poppler's tools: page count (pdfinfo), text (pdftotext), word boxes (pdftotext
// -bbox) and images (pdfimages -list).
#include "protocolo/UFuncsProtocolo.h"
#include "support/TestStation.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

inline std::string Aspas(const std::string& arquivo) {
    return "'" + arquivo + "'";
}

inline int PaginasPdf(const std::string& arquivo) {
    std::string saida;
    if (RunCommand("pdfinfo " + Aspas(arquivo), &saida) != 0)
        return -1;
    std::smatch m;
    return std::regex_search(saida, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

// The text in reading order; pages end in a form feed.
inline std::string TextoPdf(const std::string& arquivo, bool layout = false) {
    std::string saida;
    RunCommand(std::string("pdftotext ") + (layout ? "-layout " : "") + Aspas(arquivo) + " - 2>/dev/null", &saida);
    return saida;
}

// The text of one sheet.
inline std::string TextoFolhaPdf(const std::string& arquivo, int folha) {
    const std::string n = std::to_string(folha);
    std::string saida;
    RunCommand("pdftotext -layout -f " + n + " -l " + n + " " + Aspas(arquivo) + " - 2>/dev/null", &saida);
    return saida;
}

inline int ImagensPdf(const std::string& arquivo) {
    std::string saida;
    RunCommand("pdfimages -list " + Aspas(arquivo), &saida);
    std::istringstream in(saida);
    std::string linha;
    int n = -2; // two heading lines
    while (std::getline(in, linha))
        if (!linha.empty())
            ++n;
    return n < 0 ? 0 : n;
}

struct PalavraPdf {
    int Pagina = 0;
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
    std::string Texto;
};

inline std::string DesfazEntidades(std::string texto) {
    const std::pair<const char*, const char*> entidades[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [de, para] : entidades)
        for (size_t pos = texto.find(de); pos != std::string::npos; pos = texto.find(de, pos + 1))
            texto.replace(pos, std::string(de).size(), para);
    return texto;
}

inline std::vector<PalavraPdf> PalavrasPdf(const std::string& arquivo) {
    std::string saida;
    RunCommand("pdftotext -bbox " + Aspas(arquivo) + " - 2>/dev/null", &saida);
    std::vector<PalavraPdf> palavras;
    const std::regex palavra("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
                             "([^<]*)</word>");
    std::istringstream in(saida);
    std::string linha;
    int pagina = 0;
    while (std::getline(in, linha)) {
        if (linha.find("<page ") != std::string::npos)
            ++pagina;
        std::smatch m;
        if (std::regex_search(linha, m, palavra))
            palavras.push_back(
                {pagina, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), DesfazEntidades(m[5])});
    }
    return palavras;
}

inline std::tm EmissaoDeTeste() {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    return t;
}

// n processes whose values name their position: row i (from 1) holds "A<i>", "B<i>", "C<i>", "D<i>".
inline AProcessosProtocolo ProcessosDeTeste(int n, int valores = 4) {
    AProcessosProtocolo processos;
    for (int i = 1; i <= n; ++i) {
        rDadoProtocolo p;
        p.NomeClasse = "Classe" + std::to_string(i);
        p.DataCaptura = "05/03/2024";
        p.LoteId = 5000000000LL + i;
        p.ProcId = 3;
        p.CaptureProcId = 100 + i;
        for (int v = 0; v < valores; ++v)
            p.Valores.push_back(std::string(1, static_cast<char>('A' + v)) + std::to_string(i));
        processos.push_back(p);
    }
    return processos;
}

// Words one after the other on one line whose gaps hold the blanks of frase, each blank espaco points wide.
inline bool TemFrase(const std::vector<PalavraPdf>& palavras, const std::string& frase, double espaco) {
    std::vector<std::string> partes;
    std::vector<int> brancos;
    for (size_t i = 0; i < frase.size();) {
        size_t fim = frase.find(' ', i);
        if (fim == std::string::npos)
            fim = frase.size();
        partes.push_back(frase.substr(i, fim - i));
        i = fim;
        int n = 0;
        while (i < frase.size() && frase[i] == ' ')
            ++i, ++n;
        if (n > 0)
            brancos.push_back(n);
    }
    for (size_t i = 0; i + partes.size() <= palavras.size(); ++i) {
        bool achou = true;
        for (size_t k = 0; k < partes.size() && achou; ++k) {
            const PalavraPdf& p = palavras[i + k];
            achou = p.Texto == partes[k];
            if (achou && k > 0) {
                const PalavraPdf& antes = palavras[i + k - 1];
                achou = p.Pagina == antes.Pagina && std::abs(p.YMin - antes.YMin) < 0.5 &&
                        std::abs(p.XMin - antes.XMax - brancos[k - 1] * espaco) < 0.3;
            }
        }
        if (achou)
            return true;
    }
    return false;
}

// A page rendered in grey at 144 dpi: two pixels per point.
struct PaginaCinza {
    int Largura = 0;
    int Altura = 0;
    std::string Pixels;
    // The darkest pixel within a point of (x, y), in points from the top left corner.
    int MaisEscuro(double x, double y) const {
        int escuro = 255;
        for (int py = static_cast<int>(y * 2) - 2; py <= static_cast<int>(y * 2) + 2; ++py)
            for (int px = static_cast<int>(x * 2) - 2; px <= static_cast<int>(x * 2) + 2; ++px)
                if (px >= 0 && py >= 0 && px < Largura && py < Altura)
                    escuro = std::min(escuro, static_cast<int>(static_cast<unsigned char>(
                                                  Pixels[static_cast<size_t>(py * Largura + px)])));
        return escuro;
    }
    bool Linha(double x, double y) const { return MaisEscuro(x, y) < 128; }
};

// Whether a line passes near (x, y) from an origin.
struct SondaLinha {
    double X, Y;
    bool Linha;
    const char* Onde;
};

inline void ConfereLinhas(const PaginaCinza& pagina, double x0, double y0, const std::vector<SondaLinha>& sondas) {
    for (const SondaLinha& s : sondas)
        EXPECT_EQ(pagina.Linha(x0 + s.X, y0 + s.Y), s.Linha) << s.Onde << " (" << s.X << ", " << s.Y << ")";
}

// Renders one page into an empty folder and reads the grey map back.
inline PaginaCinza RenderizaPagina(const std::string& arquivo, const std::string& pastaVazia, int pagina = 1) {
    RunCommand("pdftoppm -gray -r 144 -f " + std::to_string(pagina) + " -l " + std::to_string(pagina) + " " +
               Aspas(arquivo) + " " + Aspas(pastaVazia + "pagina"));
    std::string bytes;
    for (const auto& entrada : std::filesystem::directory_iterator(pastaVazia))
        if (entrada.path().extension() == ".pgm")
            bytes = ReadFileBytes(entrada.path().string());
    PaginaCinza p;
    std::istringstream in(bytes);
    std::string magica;
    int maximo = 0;
    in >> magica >> p.Largura >> p.Altura >> maximo;
    in.get();
    if (in)
        p.Pixels = bytes.substr(static_cast<size_t>(in.tellg()));
    return p;
}

// Width of a blank in the label font (Helvetica 3).
constexpr double EspacoRotulo = 0.834;

struct CelulaLida {
    std::string Texto;
    double XMin = 0;
    double XMax = 0;
};

// The cells of the table row whose first column (x 23 to 43: blocks at 18, rows at 5 inside) holds the word
// primeira, on page 1: the words of that line assigned to the columns of the given widths by their centres.
inline std::vector<CelulaLida> LeLinha(const std::vector<PalavraPdf>& palavras, const std::string& primeira,
                                       const std::vector<double>& larguras) {
    std::vector<CelulaLida> celulas(larguras.size());
    const PalavraPdf* inicio = nullptr;
    for (const PalavraPdf& p : palavras)
        if (p.Pagina == 1 && p.Texto == primeira && p.XMin >= 23 && p.XMax <= 43) {
            inicio = &p;
            break;
        }
    if (!inicio)
        return {};
    for (const PalavraPdf& p : palavras) {
        if (p.Pagina != 1 || std::abs(p.YMin - inicio->YMin) > 0.5)
            continue;
        double x = 23;
        const double centro = (p.XMin + p.XMax) / 2;
        for (size_t c = 0; c < larguras.size(); x += larguras[c++])
            if (centro >= x && centro < x + larguras[c]) {
                CelulaLida& celula = celulas[c];
                celula.XMin = celula.Texto.empty() ? p.XMin : celula.XMin;
                celula.Texto += (celula.Texto.empty() ? "" : " ") + p.Texto;
                celula.XMax = p.XMax;
            }
    }
    return celulas;
}

// The row numbers (first-column words matching padrao) of one sheet, in order. Each must stand below that
// sheet's column headings and above its page number, or the test fails.
inline std::vector<std::string> LinhasDaFolha(const std::vector<PalavraPdf>& palavras, int folha,
                                              const std::string& padrao) {
    const auto primeira = [&](const std::string& texto) {
        return std::find_if(palavras.begin(), palavras.end(), [&](const PalavraPdf& p) {
            return p.Pagina == folha && p.Texto == texto && p.XMin >= 23 && p.XMax <= 350;
        });
    };
    const auto titulos = primeira("Num");
    const auto rodape = primeira("Página:");
    if (titulos == palavras.end() || rodape == palavras.end()) {
        ADD_FAILURE() << "sheet " << folha << " lacks its column headings or its page number";
        return {};
    }
    std::vector<std::string> linhas;
    for (const PalavraPdf& p : palavras)
        if (p.Pagina == folha && p.XMin >= 23 && p.XMax <= 43 && std::regex_match(p.Texto, std::regex(padrao))) {
            EXPECT_GT(p.YMin, titulos->YMax) << "row " << p.Texto << " above the headings of sheet " << folha;
            EXPECT_LT(p.YMax, rodape->YMin) << "row " << p.Texto << " below the footer of sheet " << folha;
            linhas.push_back(p.Texto);
        }
    return linhas;
}

inline std::vector<std::string> Textos(const std::vector<CelulaLida>& celulas) {
    std::vector<std::string> textos;
    for (const CelulaLida& c : celulas)
        textos.push_back(c.Texto);
    return textos;
}

inline int Conta(const std::string& texto, const std::string& trecho) {
    int n = 0;
    for (size_t pos = texto.find(trecho); pos != std::string::npos; pos = texto.find(trecho, pos + 1))
        ++n;
    return n;
}

// A station folder for receipts: its configuration copied into the record the layouts receive.
struct EstacaoProtocolo {
    static TestStationOptions SemBanco() {
        TestStationOptions opcoes;
        opcoes.abreBanco = false;
        return opcoes;
    }

    EstacaoProtocolo() : estacao(SemBanco()), config(estacao.Estacao().Config) {
        config.LocationName = "Regional Sul";
        config.NomeJob = "Balcão 2";
        config.NomeColuna = "Linha Móvel";
        std::filesystem::create_directories(Relatorios());
    }

    std::string Relatorios() const { return estacao.Base() + "Relatorios/"; }
    std::string Logo(const std::string& nome) const { return estacao.Base() + "executaveis/" + nome; }
    void GravaLogo(const std::string& nome) const {
        QImage imagem(40, 20, QImage::Format_RGB32);
        imagem.fill(QColor(200, 30, 30));
        imagem.save(QString::fromStdString(Logo(nome)), "BMP");
    }
    void GravaLogos() const {
        GravaLogo("Logo-Cli-Protocolo.bmp");
        GravaLogo("Logo-TS.bmp");
    }

    TestStation estacao;
    rFonteCaptura config;
};
