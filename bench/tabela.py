#!/usr/bin/env python3
"""Reads the PAR/RODADA lines of the benchmarks (bench/Rodadas.h) and prints one table: per pair the measured and
reference values (min / median / max), the median of the per-round ratios with their spread, the goal and whether it
is met, and whether the pair is stable (every round's ratio within 15% of their median). Exits 1 when a goal is
missed, a pair is unstable or has no rounds.

    tabela.py < linhas                     the table of one run
    tabela.py --compara a b c              the medians of the runs saved in files a, b, c side by side, and whether
                                           they lie within 10% of each other; exits 1 when one does not
"""
import statistics
import sys

DESVIO_RODADA = 0.15
DESVIO_EXECUCOES = 0.10


def le(linhas):
    pares, rodadas = {}, {}
    for linha in linhas:
        campos = linha.rstrip("\n").split("\t")
        if campos[0] == "PAR" and len(campos) == 6:
            pares[campos[1]] = campos[2:]
            rodadas.setdefault(campos[1], [])
        elif campos[0] == "RODADA" and len(campos) == 4:
            ref = None if campos[3] == "-" else float(campos[3])
            rodadas.setdefault(campos[1], []).append((float(campos[2]), ref))
    return pares, rodadas


def resumo(valores):
    return f"{min(valores):.4g} / {statistics.median(valores):.4g} / {max(valores):.4g}"


def atinge(meta, valor):
    if meta == "-":  # a figure reported without a goal
        return True
    _, op, limite = meta.split()
    limite = float(limite)
    return {"<=": valor <= limite, ">=": valor >= limite, "<": valor < limite, ">": valor > limite}[op]


def desvio(valores):
    """The largest distance of a value from their median, as a fraction of it."""
    mediana = statistics.median(valores)
    return max(abs(v / mediana - 1) for v in valores) if mediana else float("inf")


def mediana_do_par(rs):
    """The median of the per-round ratios of a pair with a reference, of the values of a figure without one."""
    razoes = [m / r for m, r in rs if r]
    return statistics.median(razoes) if razoes else statistics.median([m for m, _ in rs])


def tabela(pares, rodadas):
    cabecalho = ("par", "medida (mín / mediana / máx)", "referência (mín / mediana / máx)", "razão",
                 "razões (mín - máx, desvio)", "meta", "", "estabilidade")
    linhas = [cabecalho]
    falhou = False
    for pid, (medida, referencia, meta, unidade) in pares.items():
        rs = rodadas.get(pid, [])
        if not rs:
            linhas.append((pid, medida, referencia, "sem rodadas", "", meta, "NÃO ATINGIDA", ""))
            falhou = True
            continue
        valores = [m for m, _ in rs]
        refs = [r for _, r in rs if r is not None]
        razoes = [m / r for m, r in rs if r]
        if razoes:
            d = desvio(razoes)
            razao = f"{statistics.median(razoes):.2f}"
            espalhamento = f"{min(razoes):.2f} - {max(razoes):.2f}, ±{100 * d:.0f}%"
            estavel = d <= DESVIO_RODADA
            # A figure without a goal is shown with its spread; only a pair with a goal fails the run.
            estabilidade = "estável" if estavel else "INSTÁVEL" if meta != "-" else "instável (sem meta)"
            falhou |= not estavel and meta != "-"
        else:
            razao, estabilidade = "-", "-"
            espalhamento = f"valores ±{100 * desvio(valores):.0f}%" if len(valores) > 1 else "-"
        obtido = statistics.median(razoes) if meta.startswith("razão") else statistics.median(valores)
        ok = atinge(meta, obtido)
        falhou |= not ok
        linhas.append((f"{pid} [{len(rs)} rodadas]", f"{medida}: {resumo(valores)} {unidade}",
                       f"{referencia}: {resumo(refs)} {unidade}" if refs else referencia, razao, espalhamento, meta,
                       "-" if meta == "-" else "atingida" if ok else "NÃO ATINGIDA", estabilidade))
    imprime(linhas)
    print(f"\nEstável: a razão de cada rodada a no máximo {100 * DESVIO_RODADA:.0f}% da mediana das razões do par.")
    return falhou


def compara(arquivos):
    execucoes = []
    for arquivo in arquivos:
        with open(arquivo, encoding="utf-8") as f:
            execucoes.append(le(f))
    ids = [pid for pid in execucoes[0][0] if all(pid in pares for pares, _ in execucoes)]
    linhas = [("par",) + tuple(f"execução {i + 1}" for i in range(len(arquivos))) + ("diferença", "")]
    falhou = False
    for pid in ids:
        medianas = [mediana_do_par(rodadas[pid]) if rodadas.get(pid) else None for _, rodadas in execucoes]
        if None in medianas or not min(medianas):
            linhas.append((pid,) + tuple("-" if m is None else f"{m:.4g}" for m in medianas) + ("-", "SEM RODADAS"))
            falhou = True
            continue
        diferenca = max(medianas) / min(medianas) - 1
        dentro = diferenca <= DESVIO_EXECUCOES
        falhou |= not dentro
        linhas.append((pid,) + tuple(f"{m:.4g}" for m in medianas) +
                      (f"{100 * diferenca:.0f}%", "dentro" if dentro else "FORA"))
    imprime(linhas)
    print(f"\nDentro: a maior mediana a no máximo {100 * DESVIO_EXECUCOES:.0f}% acima da menor (razões dos pares com "
          "referência, valores dos outros).")
    return falhou


def imprime(linhas):
    larguras = [max(len(l[i]) for l in linhas) for i in range(len(linhas[0]))]
    for l in linhas:
        print("  ".join(c.ljust(w) for c, w in zip(l, larguras)).rstrip())


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--compara":
        sys.exit(1 if compara(sys.argv[2:]) else 0)
    sys.exit(1 if tabela(*le(sys.stdin)) else 0)
