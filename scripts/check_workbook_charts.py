#!/usr/bin/env python3
"""Compares the charts LibreOffice and Gnumeric read from a written workbook with the fixture's
expectation: one chart per expected entry, in sheet order with the chart sheets last.

check_workbook_charts.py <file.fods> <file.gnumeric> <expectation.charts> [<file.poi>]

LibreOffice (flat ODS): the chart:class, the cell range of the first series (of every series
where the expectation lists them as "series"), the legend position (null: no legend), the 3-D
flag of the plot area and the minimum and maximum of the value axis.
Gnumeric: the plot type of each graph (null: not compared).
Apache POI (the "chart" lines of PoiReadWorkbooks.java's report): the values range and the point
count of every series, by default the one series over "values" with 10 points."""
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
        all_values = [plain_range(series.get(q("chart:values-cell-range-address")))
                      for series in chart.iter(q("chart:series"))]
        values = all_values[0] if all_values else None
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
            "series": all_values,
            "legend": legend.get(q("chart:legend-position")) if legend is not None else None,
            "three_d": plot_style.get(q("chart:three-dimensional")) == "true",
            "axis": axis,
        })
    return charts


def plain_range(address):
    return re.sub(r"'[^']*'\.|\$", "", address) if address is not None else None


def poi_charts(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line[len("chart "):]) for line in f if line.startswith("chart ")]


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
    poi = sys.argv[4] if len(sys.argv) > 4 else None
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
        if "series" in want and read["series"] != want["series"]:
            problems.append("LibreOffice chart %d series %r, expected %r" % (index, read["series"], want["series"]))
    plots = gnumeric_plots(gnumeric)
    if len(plots) != len(expected):
        problems.append("Gnumeric read %d graphs, expected %d" % (len(plots), len(expected)))
    for index, (want, plot) in enumerate(zip(expected, plots)):
        wanted = want.get("gnumeric", GNUMERIC_PLOTS.get(want["class"]))
        if wanted is not None and plot != wanted:
            problems.append("Gnumeric graph %d plot %r, expected %r" % (index, plot, wanted))
    if poi is not None:
        charts = poi_charts(poi)
        if len(charts) != len(expected):
            problems.append("POI read %d charts, expected %d" % (len(charts), len(expected)))
        for index, (want, read) in enumerate(zip(expected, charts)):
            series = want.get("series", [want["values"]])
            points = want.get("points", [10] * len(series))
            if read["series"] != series or read["points"] != points:
                problems.append("POI chart %d series %r with points %r, expected %r with %r" % (
                    index, read["series"], read["points"], series, points))
    for line in problems:
        print(line)
    if not problems:
        print("%s: %d charts, alike in %s" % (expectation, len(expected),
                                             "all three readers" if poi is not None else "both readers"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
