#!/usr/bin/env python3
"""Compares the charts LibreOffice and Gnumeric read from a written workbook with the fixture's
expectation: one chart per expected entry, in sheet order with the chart sheets last.

check_workbook_charts.py <file.fods> <file.gnumeric> <expectation.charts>

LibreOffice (flat ODS): the chart:class, the cell range of the first series, the legend position
(null: no legend), the 3-D flag of the plot area and the minimum and maximum of the value axis.
Gnumeric: the plot type of each graph (null: not compared)."""
import gzip
import json
import re
import sys
import xml.etree.ElementTree as ET

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "chart": "urn:oasis:names:tc:opendocument:xmlns:chart:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
}
GNUMERIC_PLOTS = {"bar": "GogBarColPlot", "line": "GogLinePlot", "circle": "GogPiePlot", "area": "GogAreaPlot",
                  "scatter": "GogXYPlot", "radar": "GogRadarPlot"}


def q(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (NS[prefix], local)


def libreoffice_charts(path):
    charts = []
    root = ET.parse(path).getroot()
    for document in root.iter(q("office:document")):
        if document is root:
            continue
        chart = document.find(".//" + q("chart:chart"))
        if chart is None:
            continue
        styles = {}
        for style in document.iter(q("style:style")):
            props = style.find(q("style:chart-properties"))
            styles[style.get(q("style:name"))] = props.attrib if props is not None else {}
        series = chart.find(".//" + q("chart:series"))
        values = series.get(q("chart:values-cell-range-address")) if series is not None else None
        if values is not None:
            values = re.sub(r"'[^']*'\.|\$", "", values)
        legend = chart.find(q("chart:legend"))
        plot = chart.find(q("chart:plot-area"))
        plot_style = styles.get(plot.get(q("chart:style-name")), {}) if plot is not None else {}
        axis = None
        for candidate in chart.iter(q("chart:axis")):
            if candidate.get(q("chart:dimension")) == "y":
                props = styles.get(candidate.get(q("chart:style-name")), {})
                if props.get(q("chart:auto-minimum")) == "false" or q("chart:minimum") in props:
                    axis = [float(props.get(q("chart:minimum"), "nan")), float(props.get(q("chart:maximum"), "nan"))]
        charts.append({
            "class": chart.get(q("chart:class"), "").replace("chart:", ""),
            "values": values,
            "legend": legend.get(q("chart:legend-position")) if legend is not None else None,
            "three_d": plot_style.get(q("chart:three-dimensional")) == "true",
            "axis": axis,
        })
    return charts


def gnumeric_plots(path):
    with gzip.open(path, "rt", encoding="utf-8") as f:
        text = f.read()
    graphs = text.split("<gnm:SheetObjectGraph")[1:]
    plots = []
    for graph in graphs:
        found = re.search(r'type="(Gog[A-Za-z]*Plot)"', graph.split("</gnm:SheetObjectGraph>")[0])
        plots.append(found.group(1) if found else None)
    return plots


def main():
    fods, gnumeric, expectation = sys.argv[1:4]
    with open(expectation, encoding="utf-8") as f:
        expected = json.load(f)
    problems = []
    got = libreoffice_charts(fods)
    if len(got) != len(expected):
        problems.append("LibreOffice read %d charts, expected %d" % (len(got), len(expected)))
    for index, (want, read) in enumerate(zip(expected, got)):
        for key in ("class", "values", "legend", "three_d", "axis"):
            if read[key] != want[key]:
                problems.append("LibreOffice chart %d %s %r, expected %r" % (index, key, read[key], want[key]))
    plots = gnumeric_plots(gnumeric)
    if len(plots) != len(expected):
        problems.append("Gnumeric read %d graphs, expected %d" % (len(plots), len(expected)))
    for index, (want, plot) in enumerate(zip(expected, plots)):
        wanted = want.get("gnumeric", GNUMERIC_PLOTS.get(want["class"]))
        if wanted is not None and plot != wanted:
            problems.append("Gnumeric graph %d plot %r, expected %r" % (index, plot, wanted))
    for line in problems:
        print(line)
    if not problems:
        print("%s: %d charts, alike in both readers" % (expectation, len(expected)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
