#!/usr/bin/env python3
"""Writes the seed inputs of the .xlsx and .ods fuzz targets into fuzz/corpus/xlsx/ and ods/.

An input is a workbook's parts in the order the target names them, each ended by a NUL byte.
The seeds are the parts of the workbooks given on the command line, read with zipfile and named
after the file (the program's own exports, and small workbooks saved by LibreOffice Calc, openpyxl
and odfpy), and a few made here by hand.

    fuzz/workbook_seeds.py export-records.xlsx export-records.ods calc.xlsx calc.ods
"""
import pathlib
import sys
import zipfile

XLSX_PARTS = ["xl/worksheets/sheet1.xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
              "xl/sharedStrings.xml", "xl/styles.xml", "_rels/.rels", "xl/worksheets/sheet2.xml"]
ODS_PARTS = ["content.xml", "mimetype"]

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PACKAGE = "http://schemas.openxmlformats.org/package/2006/relationships"
HEADER = ("N\u00e9v", "V\u00e1ros", "C\u00edm", "Telefonsz\u00e1m", "Fizet\u00e9s")


def joined(texts):
    return b"".join(text.encode() + b"\0" for text in texts)


def from_workbook(path, names):
    with zipfile.ZipFile(path) as workbook:
        present = set(workbook.namelist())
        return b"".join((workbook.read(name) if name in present else b"") + b"\0" for name in names)


def worksheet(rows, after=""):
    return f'<worksheet xmlns="{MAIN}"><sheetData>{rows}</sheetData>{after}</worksheet>'


def xlsx(sheet1, strings="", styles="", sheet2="", workbook_sheets=None, after1="", after2=""):
    sheets = workbook_sheets or ('<sheet name="Adatok" sheetId="1" r:id="rId1"/>'
                                 + ('<sheet name="Adatok 2" sheetId="2" r:id="rId4"/>' if sheet2 else ""))
    return joined([
        worksheet(sheet1, after1),
        f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets>{sheets}</sheets></workbook>',
        f'<Relationships xmlns="{PACKAGE}">'
        f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
        f'<Relationship Id="rId2" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/>'
        f'<Relationship Id="rId3" Type="{REL}/styles" Target="/xl/styles.xml"/>'
        f'<Relationship Id="rId4" Type="{REL}/worksheet" Target="../xl/worksheets/sheet2.xml"/>'
        '</Relationships>',
        f'<sst xmlns="{MAIN}">{strings}</sst>',
        f'<styleSheet xmlns="{MAIN}">{styles}</styleSheet>',
        f'<Relationships xmlns="{PACKAGE}"><Relationship Id="rId1" '
        f'Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>',
        worksheet(sheet2, after2) if sheet2 else "",
    ])


def header_row(line=1):
    cells = "".join(f'<c r="{c}{line}" t="inlineStr"><is><t>{text}</t></is></c>' for c, text in zip("ABCDE", HEADER))
    return f'<row r="{line}">{cells}</row>'


def ods(rows, more_tables="", before=""):
    return joined([
        '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
        'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
        'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
        'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0">'
        f'<office:body><office:spreadsheet>{before}<table:table table:name="Adatok">{rows}</table:table>'
        f'{more_tables}'
        '</office:spreadsheet></office:body></office:document-content>',
        "application/vnd.oasis.opendocument.spreadsheet",
    ])


def ods_text(text, repeated=""):
    attribute = f' table:number-columns-repeated="{repeated}"' if repeated else ""
    return f'<table:table-cell office:value-type="string"{attribute}><text:p>{text}</text:p></table:table-cell>'


ODS_HEADER = "<table:table-row>" + "".join(ods_text(text) for text in HEADER) + "</table:table-row>"

HAND_MADE = {
    "xlsx": {
        "kinds-of-cells": xlsx(
            header_row()
            + '<row r="2"><c r="A2" t="s"><v>0</v></c><c r="B2" t="str"><v>V_x00e1_ros</v></c>'
              '<c r="C2" t="inlineStr"><is><r><t>F\u0151 </t></r><r><t xml:space="preserve">utca 1</t></r>'
              '<rPh><t>x</t></rPh></is></c><c r="D2"><v>6.30123E+9</v></c><c r="E2" s="1"><v>45000</v></c></row>'
              '<row r="3"><c t="b"><v>1</v></c><c t="e"><v>#DIV/0!</v></c><c t="d"><v>2024-01-31</v></c>'
              '<c><f>1+1</f></c><c r="XFD3"><v>1</v></c></row>',
            strings="<si><t>Kiss P\u00e9ter</t></si><si><r><t>a</t></r><r><t>b</t></r></si>",
            styles='<numFmts><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/></numFmts>'
                   '<cellXfs><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="14"/></cellXfs>'),
        "two-sheets": xlsx(header_row() + '<row><c t="inlineStr"><is><t>egy</t></is></c></row>',
                           sheet2=header_row() + '<row r="1048576"><c><v>2</v></c></row>'),
        # Text under merged areas in the first sheet's records, and a title merged over empty cells
        # in the second's.
        "merged-areas": xlsx(
            header_row() + '<row r="2"><c r="A2" t="inlineStr"><is><t>Kiss</t></is></c><c r="B2" t="inlineStr">'
            '<is><t>Eger</t></is></c><c r="C2" t="inlineStr"><is><t>rejtett</t></is></c></row>'
            '<row r="3"><c r="A3" t="inlineStr"><is><t>alatta</t></is></c><c r="BM3"><v>1</v></c></row>',
            after1='<mergeCells count="3"><mergeCell ref="B2:C2"/><mergeCell ref="A2:A3"/>'
                   '<mergeCell ref="BL3:BN4"/></mergeCells>',
            sheet2='<row r="1"><c r="A1" t="inlineStr"><is><t>C\u00edmlista</t></is></c></row>' + header_row(2),
            after2='<mergeCells count="1"><mergeCell ref="A1:E1"/></mergeCells>'),
        "out-of-range": xlsx('<row r="9223372036854775807"><c r="XFE1" t="s"><v>-1</v></c></row>'),
    },
    "ods": {
        "kinds-of-cells": ods(
            ODS_HEADER
            + '<table:table-row table:number-rows-repeated="2">' + ods_text("Kiss<text:s text:c=\"3\"/>P\u00e9ter")
            + '<table:table-cell office:value-type="float" office:value="6301234567"/>'
              '<table:table-cell office:value-type="boolean" office:boolean-value="true"/>'
              '<table:table-cell office:value-type="date"><text:p>2024-01-31</text:p></table:table-cell>'
              '<table:table-cell table:formula="of:=1/0" office:value-type="string" calcext:value-type="error">'
              '<text:p>#DIV/0!</text:p></table:table-cell>'
              '<table:table-cell><office:annotation><text:p>megjegyz\u00e9s</text:p></office:annotation>'
              '</table:table-cell><table:covered-table-cell table:number-columns-repeated="16378"/>'
              '</table:table-row>'
              '<table:table-row table:number-rows-repeated="1048573"><table:table-cell '
              'table:number-columns-repeated="16384"/></table:table-row>',
            more_tables='<table:table table:name="Adatok 2">' + ODS_HEADER + "</table:table>"),
        "repeats-near-2-63": ods(
            '<table:table-row>' + ods_text("a")
            + '<table:table-cell table:number-columns-repeated="9223372036854775807"/>' + ods_text("b")
            + '</table:table-row><table:table-row table:number-rows-repeated="9223372036854775807">'
            + ods_text("c") + "</table:table-row>"),
        "row-before-any-table": ods("<table:table-row>" + ods_text("b") + "</table:table-row>",
                                    before="<table:table-row>" + ods_text("a") + "</table:table-row>"),
        "lines-in-a-cell": ods(
            '<table:table-row><table:table-cell office:value-type="string"><text:p>egy<text:tab/>kett\u0151'
            '<text:line-break/>h\u00e1rom</text:p><text:p>n\u00e9gy</text:p></table:table-cell>'
            '<table:table-cell office:value-type="string" office:string-value="attrib\u00fatum"/>'
            '</table:table-row>'),
    },
}


def main():
    corpus = pathlib.Path(__file__).resolve().parent / "corpus"
    for kind in ("xlsx", "ods"):
        (corpus / kind).mkdir(parents=True, exist_ok=True)
    for path in map(pathlib.Path, sys.argv[1:]):
        kind = path.suffix.lstrip(".")
        names = XLSX_PARTS if kind == "xlsx" else ODS_PARTS
        (corpus / kind / path.stem).write_bytes(from_workbook(path, names))
    for kind, seeds in HAND_MADE.items():
        for name, seed in seeds.items():
            (corpus / kind / name).write_bytes(seed)


if __name__ == "__main__":
    main()
