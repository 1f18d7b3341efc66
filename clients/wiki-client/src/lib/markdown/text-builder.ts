/**
 * Builds a long text from many short pieces. Pieces are joined in small
 * batches: neither one huge array nor one deep chain of concatenations is
 * kept alive while the text grows, which is what makes long outputs cheap.
 */
export class TextBuilder {
  private batch: string[] = [];
  private readonly done: string[] = [];
  length = 0;

  add(piece: string): void {
    this.batch.push(piece);
    this.length += piece.length;
    if (this.batch.length === 1024) {
      this.done.push(this.batch.join(''));
      this.batch = [];
    }
  }

  toString(): string {
    return this.done.join('') + this.batch.join('');
  }
}
